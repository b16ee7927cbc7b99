# Ranking list: header with the player's own record. Japanese.
import artlib_menus as M

print(M.ranking_header(lang=0))
