# Ranking list: name button (shown at half size).
import artlib_menus as M

print(M.name_button(pressed=False))
