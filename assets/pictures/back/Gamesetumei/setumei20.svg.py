# Tutorial explanation page 2 (Japanese).
import artlib_menus as M

print(M.tutorial_page(2, lang=0))
