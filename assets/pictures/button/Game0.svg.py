# Result scene: Game button (Japanese).
import artlib_menus as M

print(M.result_small_button("Game", lang=0, pressed=False))
