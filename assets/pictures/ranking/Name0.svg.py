# Ranking list: name button (shown at half size). Japanese.
import artlib_menus as M

print(M.name_button(pressed=False, lang=0))
