# Result background (full width, anchored at its bottom).
import artlib_menus as M

print(M.result_background())
