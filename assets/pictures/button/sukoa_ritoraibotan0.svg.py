# Result scene: retry button (Japanese).
import artlib_menus as M

print(M.retry_button(lang=0, pressed=False))
