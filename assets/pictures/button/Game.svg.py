# Title icon row: Game.
import artlib_menus as M

print(M.title_icon("Game", pressed=False))
