# Pause window button (tback, English).
import artlib_menus as M

print(M.pause_button("tback", lang=1, pressed=False))
