# Ranking list: row background of the player's own row.
import artlib_menus as M

print(M.own_row())
