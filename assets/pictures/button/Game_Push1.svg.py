# Result scene: Game button (English, pressed).
import artlib_menus as M

print(M.result_small_button("Game", lang=1, pressed=True))
