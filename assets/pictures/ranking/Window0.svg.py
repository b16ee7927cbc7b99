# Ranking list: name window. Japanese.
import artlib_menus as M

print(M.ranking_window(lang=0))
