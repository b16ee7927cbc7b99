# Ranking registration: privacy policy button. Japanese.
import artlib_menus as M

print(M.policy_button(pressed=False, lang=0))
