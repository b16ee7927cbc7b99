# Result scene: tback button (English).
import artlib_menus as M

print(M.result_small_button("tback", lang=1, pressed=False))
