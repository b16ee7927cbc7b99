# Ranking list: name window.
import artlib_menus as M

print(M.ranking_window())
