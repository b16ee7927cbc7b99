# Title icon row: Twitter (English).
import artlib_menus as M

print(M.title_icon("Twitter", pressed=False, lang=1))
