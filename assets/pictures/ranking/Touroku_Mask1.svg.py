# Ranking list: register button, pressed. English.
import artlib_menus as M

print(M.register_button(pressed=True, lang=1))
