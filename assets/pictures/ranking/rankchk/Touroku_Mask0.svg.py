# Ranking registration: register button, pressed. Japanese.
import artlib_menus as M

print(M.chk_register_button(pressed=True, lang=0))
