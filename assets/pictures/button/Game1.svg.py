# Result scene: Game button (English).
import artlib_menus as M

print(M.result_small_button("Game", lang=1, pressed=False))
