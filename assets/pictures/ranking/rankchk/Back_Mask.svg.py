# Ranking registration: back button, pressed.
import artlib_menus as M

print(M.chk_back_button(pressed=True))
