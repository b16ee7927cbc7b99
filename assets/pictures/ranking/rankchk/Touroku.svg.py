# Ranking registration: register button.
import artlib_menus as M

print(M.chk_register_button(pressed=False))
