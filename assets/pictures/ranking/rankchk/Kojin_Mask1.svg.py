# Ranking registration: privacy policy button, pressed. English.
import artlib_menus as M

print(M.policy_button(pressed=True, lang=1))
