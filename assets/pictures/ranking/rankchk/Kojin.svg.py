# Ranking registration: privacy policy button.
import artlib_menus as M

print(M.policy_button(pressed=False))
