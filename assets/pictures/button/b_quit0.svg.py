# Quit window button (quit, Japanese).
import artlib_menus as M

print(M.quit_button("quit", lang=0, pressed=False))
