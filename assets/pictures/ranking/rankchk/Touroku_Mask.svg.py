# Ranking registration: register button, pressed.
import artlib_menus as M

print(M.chk_register_button(pressed=True))
