# Review prompt: later button.
import artlib_menus as M

print(M.review_button("Kondo", pressed=False))
