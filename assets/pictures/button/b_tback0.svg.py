# Pause window button (tback, Japanese).
import artlib_menus as M

print(M.pause_button("tback", lang=0, pressed=False))
