# Ranking list: the panel of the no-data and no-server messages, a puzzled cat on it.
import artlib_menus as M

print(M.message_panel())
