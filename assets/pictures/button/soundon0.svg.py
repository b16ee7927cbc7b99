# Title icon row: soundon (Japanese).
import artlib_menus as M

print(M.title_icon("soundon", pressed=False, lang=0))
