# Ranking list: header with the player's own record. English.
import artlib_menus as M

print(M.ranking_header(lang=1))
