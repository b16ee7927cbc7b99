# The title's window asking whether to quit (Japanese).
import artlib_menus as M

print(M.quit_window(lang=0))
