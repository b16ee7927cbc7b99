# Tutorial explanation page 3 (Japanese).
import artlib_menus as M

print(M.tutorial_page(3, lang=0))
