# Ranking list: ask the server again, pressed. Japanese.
import artlib_menus as M

print(M.retry_button(pressed=True, lang=0))
