# Title icon row: Game, pressed.
import artlib_menus as M

print(M.title_icon("Game", pressed=True))
