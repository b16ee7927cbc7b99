# Ranking list: register button of the name window. Japanese.
import artlib_menus as M

print(M.register_button(pressed=False, lang=0))
