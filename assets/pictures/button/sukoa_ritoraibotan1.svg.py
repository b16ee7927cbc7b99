# Result scene: retry button (English).
import artlib_menus as M

print(M.retry_button(lang=1, pressed=False))
