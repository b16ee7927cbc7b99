# Ranking list: row background (even rows from the top).
import artlib_menus as M

print(M.rank_row(gray=True))
