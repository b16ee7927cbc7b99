# Result scene: retry button (Japanese, pressed).
import artlib_menus as M

print(M.retry_button(lang=0, pressed=True))
