# Ranking registration: privacy policy button. English.
import artlib_menus as M

print(M.policy_button(pressed=False, lang=1))
