# Ranking list: ask the server again, pressed. English.
import artlib_menus as M

print(M.retry_button(pressed=True, lang=1))
