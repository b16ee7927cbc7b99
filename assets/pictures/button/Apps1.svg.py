# Title icon row: Game (English).
import artlib_menus as M

print(M.title_icon("Game", pressed=False, lang=1))
