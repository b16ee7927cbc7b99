# Ranking list: the game's icon in the header.
import artlib_menus as M

print(M.app_icon())
