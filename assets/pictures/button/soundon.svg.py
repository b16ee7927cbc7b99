# Title icon row: soundon.
import artlib_menus as M

print(M.title_icon("soundon", pressed=False))
