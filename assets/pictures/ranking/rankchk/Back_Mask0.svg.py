# Ranking registration: back button, pressed. Japanese.
import artlib_menus as M

print(M.chk_back_button(pressed=True, lang=0))
