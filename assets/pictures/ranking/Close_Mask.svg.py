# Ranking list: close button, pressed.
import artlib_menus as M

print(M.close_button(pressed=True))
