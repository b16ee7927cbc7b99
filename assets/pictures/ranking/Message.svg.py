# Ranking list: the plain panel its messages are written on.
import artlib_menus as M

print(M.message_panel())
