# Quit window button (quit, Japanese, pressed).
import artlib_menus as M

print(M.quit_button("quit", lang=0, pressed=True))
