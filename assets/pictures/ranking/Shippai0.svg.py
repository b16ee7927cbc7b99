# Ranking: registration failed. Japanese.
import artlib_menus as M

print(M.message_picture(ok=False, lang=0))
