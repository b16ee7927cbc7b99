# Result scene: tback button (Japanese, pressed).
import artlib_menus as M

print(M.result_small_button("tback", lang=0, pressed=True))
