# Quit window button (cancel, Japanese, pressed).
import artlib_menus as M

print(M.quit_button("cancel", lang=0, pressed=True))
