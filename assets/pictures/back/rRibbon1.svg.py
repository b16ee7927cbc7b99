# The result heading hung on the result card's top edge (English).
import artlib_menus as M

print(M.result_ribbon(1))
