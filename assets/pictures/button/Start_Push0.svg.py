# Title: Start button, pressed (Japanese).
import artlib_menus as M

print(M.start_button(pressed=True, lang=0))
