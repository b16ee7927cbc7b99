# Ranking list: ask the server again, pressed. English.
import artlib_menus as M

print(M.ranking_retry_button(pressed=True, lang=1))
