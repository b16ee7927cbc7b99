# Title: Start button, pressed (English).
import artlib_menus as M

print(M.start_button(pressed=True, lang=1))
