# Title icon row: Ranking, pressed (English).
import artlib_menus as M

print(M.title_icon("Ranking", pressed=True, lang=1))
