# Ranking list: name button (shown at half size). English.
import artlib_menus as M

print(M.name_button(pressed=False, lang=1))
