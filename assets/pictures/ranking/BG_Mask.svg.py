# Ranking list: dimming behind the name window and the messages.
import artlib_menus as M

print(M.mask(0.5))
