# Title icon row: Game, pressed (English).
import artlib_menus as M

print(M.title_icon("Game", pressed=True, lang=1))
