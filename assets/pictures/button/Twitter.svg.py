# Title icon row: Twitter.
import artlib_menus as M

print(M.title_icon("Twitter", pressed=False))
