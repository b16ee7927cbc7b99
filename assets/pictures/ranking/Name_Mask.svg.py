# Ranking list: name button, pressed.
import artlib_menus as M

print(M.name_button(pressed=True))
