# Ranking registration: frame of the name entry.
import artlib_menus as M

print(M.text_box())
