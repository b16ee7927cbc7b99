# Ranking list: name window. English.
import artlib_menus as M

print(M.ranking_window(lang=1))
