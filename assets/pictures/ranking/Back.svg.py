# Ranking list: the cream behind the whole screen, with the wooden edge under the list.
import artlib_menus as M

print(M.ranking_back())
