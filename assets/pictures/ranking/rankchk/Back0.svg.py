# Ranking registration: back button. Japanese.
import artlib_menus as M

print(M.chk_back_button(pressed=False, lang=0))
