# Tutorial explanation page 4 (Japanese).
import artlib_menus as M

print(M.tutorial_page(4, lang=0))
