# Title icon row: Twitter (Japanese).
import artlib_menus as M

print(M.title_icon("Twitter", pressed=False, lang=0))
