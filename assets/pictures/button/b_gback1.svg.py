# Pause window button (gback, English).
import artlib_menus as M

print(M.pause_button("gback", lang=1, pressed=False))
