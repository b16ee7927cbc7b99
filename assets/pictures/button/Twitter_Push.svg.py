# Title icon row: Twitter, pressed.
import artlib_menus as M

print(M.title_icon("Twitter", pressed=True))
