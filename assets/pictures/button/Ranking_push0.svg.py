# Title icon row: Ranking, pressed (Japanese).
import artlib_menus as M

print(M.title_icon("Ranking", pressed=True, lang=0))
