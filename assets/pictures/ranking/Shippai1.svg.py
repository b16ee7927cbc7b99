# Ranking: registration failed. English.
import artlib_menus as M

print(M.message_picture(ok=False, lang=1))
