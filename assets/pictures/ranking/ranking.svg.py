# Ranking list: header with the player's own record.
import artlib_menus as M

print(M.ranking_header())
