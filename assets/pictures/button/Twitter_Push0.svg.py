# Title icon row: Twitter, pressed (Japanese).
import artlib_menus as M

print(M.title_icon("Twitter", pressed=True, lang=0))
