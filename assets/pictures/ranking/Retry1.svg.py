# Ranking list: ask the server again. English.
import artlib_menus as M

print(M.ranking_retry_button(pressed=False, lang=1))
