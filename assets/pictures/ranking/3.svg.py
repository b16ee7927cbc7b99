# Ranking list: medal of list position 3.
import artlib_menus as M

print(M.medal(3))
