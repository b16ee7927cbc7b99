# Strip under the title background on tall screens.
import artlib_menus as M

print(M.floor_strip())
