# Title: Start button (Japanese).
import artlib_menus as M

print(M.start_button(pressed=False, lang=0))
