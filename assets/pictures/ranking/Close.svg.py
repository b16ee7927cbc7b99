# Ranking list: close button (header and name window).
import artlib_menus as M

print(M.close_button(pressed=False))
