# Title: Start button, pressed.
import artlib_menus as M

print(M.start_button(pressed=True))
