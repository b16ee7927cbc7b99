# The title's window asking whether to quit (English).
import artlib_menus as M

print(M.quit_window(lang=1))
