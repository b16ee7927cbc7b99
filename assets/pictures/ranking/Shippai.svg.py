# Ranking: registration failed.
import artlib_menus as M

print(M.message_picture(ok=False))
