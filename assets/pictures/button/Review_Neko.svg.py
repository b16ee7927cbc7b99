# Review prompt: review button.
import artlib_menus as M

print(M.review_button("Neko", pressed=False))
