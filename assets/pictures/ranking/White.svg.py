# Ranking list: row background (odd rows from the top).
import artlib_menus as M

print(M.rank_row(gray=False))
