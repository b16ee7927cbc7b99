# Ranking list: name button, pressed. Japanese.
import artlib_menus as M

print(M.name_button(pressed=True, lang=0))
