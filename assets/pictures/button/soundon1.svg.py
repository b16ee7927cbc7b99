# Title icon row: soundon (English).
import artlib_menus as M

print(M.title_icon("soundon", pressed=False, lang=1))
