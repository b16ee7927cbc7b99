# Ranking list: ask the server again, pressed. Japanese.
import artlib_menus as M

print(M.ranking_retry_button(pressed=True, lang=0))
