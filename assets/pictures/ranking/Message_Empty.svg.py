# Ranking list: the panel of the empty-ranking message, a cat beside an empty podium.
import artlib_menus as M

print(M.message_panel(empty=True))
