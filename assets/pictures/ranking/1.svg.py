# Ranking list: medal of list position 1.
import artlib_menus as M

print(M.medal(1))
