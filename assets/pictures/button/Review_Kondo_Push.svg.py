# Review prompt: later button, pressed.
import artlib_menus as M

print(M.review_button("Kondo", pressed=True))
