# Title: Start button (English).
import artlib_menus as M

print(M.start_button(pressed=False, lang=1))
