# Pause window button (gback, Japanese).
import artlib_menus as M

print(M.pause_button("gback", lang=0, pressed=False))
