# Title icon row: Ranking (Japanese).
import artlib_menus as M

print(M.title_icon("Ranking", pressed=False, lang=0))
