# The RESULT heading hung on the result card's top edge.
import artlib_menus as M

print(M.result_ribbon())
