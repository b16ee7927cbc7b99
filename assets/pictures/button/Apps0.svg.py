# Title icon row: Game (Japanese).
import artlib_menus as M

print(M.title_icon("Game", pressed=False, lang=0))
