# The result heading hung on the result card's top edge (Japanese).
import artlib_menus as M

print(M.result_ribbon(0))
