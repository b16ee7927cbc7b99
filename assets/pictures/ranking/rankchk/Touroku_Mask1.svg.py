# Ranking registration: register button, pressed. English.
import artlib_menus as M

print(M.chk_register_button(pressed=True, lang=1))
