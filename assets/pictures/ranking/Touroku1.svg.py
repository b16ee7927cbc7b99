# Ranking list: register button of the name window. English.
import artlib_menus as M

print(M.register_button(pressed=False, lang=1))
