# Ranking list: register button, pressed. Japanese.
import artlib_menus as M

print(M.register_button(pressed=True, lang=0))
