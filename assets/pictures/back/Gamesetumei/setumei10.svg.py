# Tutorial explanation page 1 (Japanese).
import artlib_menus as M

print(M.tutorial_page(1, lang=0))
