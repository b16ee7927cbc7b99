# Ranking: name registered. English.
import artlib_menus as M

print(M.message_picture(ok=True, lang=1))
