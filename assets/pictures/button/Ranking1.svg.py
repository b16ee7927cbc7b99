# Title icon row: Ranking (English).
import artlib_menus as M

print(M.title_icon("Ranking", pressed=False, lang=1))
