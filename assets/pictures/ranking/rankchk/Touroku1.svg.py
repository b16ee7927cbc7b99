# Ranking registration: register button. English.
import artlib_menus as M

print(M.chk_register_button(pressed=False, lang=1))
