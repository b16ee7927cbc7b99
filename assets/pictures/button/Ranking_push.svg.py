# Title icon row: Ranking, pressed.
import artlib_menus as M

print(M.title_icon("Ranking", pressed=True))
