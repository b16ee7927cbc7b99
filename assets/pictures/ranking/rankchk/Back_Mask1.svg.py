# Ranking registration: back button, pressed. English.
import artlib_menus as M

print(M.chk_back_button(pressed=True, lang=1))
