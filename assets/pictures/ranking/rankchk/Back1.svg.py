# Ranking registration: back button. English.
import artlib_menus as M

print(M.chk_back_button(pressed=False, lang=1))
