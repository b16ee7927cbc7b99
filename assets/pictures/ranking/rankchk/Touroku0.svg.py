# Ranking registration: register button. Japanese.
import artlib_menus as M

print(M.chk_register_button(pressed=False, lang=0))
