# Ranking list: register button, pressed.
import artlib_menus as M

print(M.register_button(pressed=True))
