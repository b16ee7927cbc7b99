# Ranking registration: full-screen background.
import artlib_menus as M

print(M.backdrop())
