# Title background (full width, anchored at its bottom).
import artlib_menus as M

print(M.title_background())
