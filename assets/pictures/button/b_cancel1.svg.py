# Quit window button (cancel, English).
import artlib_menus as M

print(M.quit_button("cancel", lang=1, pressed=False))
