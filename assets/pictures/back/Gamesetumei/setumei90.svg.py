# Tutorial explanation page 9 (Japanese).
import artlib_menus as M

print(M.tutorial_page(9, lang=0))
