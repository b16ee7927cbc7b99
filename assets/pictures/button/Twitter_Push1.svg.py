# Title icon row: Twitter, pressed (English).
import artlib_menus as M

print(M.title_icon("Twitter", pressed=True, lang=1))
