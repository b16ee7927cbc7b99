# Title icon row: soundoff (Japanese).
import artlib_menus as M

print(M.title_icon("soundoff", pressed=False, lang=0))
