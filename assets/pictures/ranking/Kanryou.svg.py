# Ranking: name registered.
import artlib_menus as M

print(M.message_picture(ok=True))
