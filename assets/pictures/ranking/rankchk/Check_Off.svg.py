# Ranking registration: consent check box.
import artlib_menus as M

print(M.check_box(ticked=False))
