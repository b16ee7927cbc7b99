# Quit window button (quit, English, pressed).
import artlib_menus as M

print(M.quit_button("quit", lang=1, pressed=True))
