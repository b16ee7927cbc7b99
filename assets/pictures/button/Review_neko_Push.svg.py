# Review prompt: review button, pressed.
import artlib_menus as M

print(M.review_button("Neko", pressed=True))
