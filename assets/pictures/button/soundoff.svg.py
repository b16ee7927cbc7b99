# Title icon row: soundoff.
import artlib_menus as M

print(M.title_icon("soundoff", pressed=False))
