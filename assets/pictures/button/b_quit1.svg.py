# Quit window button (quit, English).
import artlib_menus as M

print(M.quit_button("quit", lang=1, pressed=False))
