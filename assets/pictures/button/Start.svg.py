# Title: Start button.
import artlib_menus as M

print(M.start_button(pressed=False))
