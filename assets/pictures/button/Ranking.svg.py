# Title icon row: Ranking.
import artlib_menus as M

print(M.title_icon("Ranking", pressed=False))
