# Ranking: name registered. Japanese.
import artlib_menus as M

print(M.message_picture(ok=True, lang=0))
