# Title icon row: Game, pressed (Japanese).
import artlib_menus as M

print(M.title_icon("Game", pressed=True, lang=0))
