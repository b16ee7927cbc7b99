# Ranking list: ask the server again. Japanese.
import artlib_menus as M

print(M.ranking_retry_button(pressed=False, lang=0))
