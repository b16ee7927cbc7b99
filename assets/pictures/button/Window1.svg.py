# Pause window behind the resume and back-to-title buttons (English).
import artlib_menus as M

print(M.pause_window(1))
