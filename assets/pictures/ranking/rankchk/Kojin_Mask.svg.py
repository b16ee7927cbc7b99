# Ranking registration: privacy policy button, pressed.
import artlib_menus as M

print(M.policy_button(pressed=True))
