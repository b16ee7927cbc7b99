# Title icon row: soundoff (English).
import artlib_menus as M

print(M.title_icon("soundoff", pressed=False, lang=1))
