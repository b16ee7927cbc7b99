# Ranking list: medal of list position 2.
import artlib_menus as M

print(M.medal(2))
