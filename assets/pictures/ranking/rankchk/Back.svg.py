# Ranking registration: back button.
import artlib_menus as M

print(M.chk_back_button(pressed=False))
