# Ranking list: name button, pressed. English.
import artlib_menus as M

print(M.name_button(pressed=True, lang=1))
