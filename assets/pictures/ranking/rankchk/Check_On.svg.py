# Ranking registration: the tick over the check box.
import artlib_menus as M

print(M.check_box(ticked=True))
