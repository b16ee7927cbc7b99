# The game's icon on the desktop (menus, task bar, software centre): the cat in its tile that
# also heads the ranking list, so the game looks the same outside and in.
import artlib_menus as M

print(M.app_icon())
