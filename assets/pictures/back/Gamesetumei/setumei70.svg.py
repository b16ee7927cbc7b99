# Tutorial explanation page 7 (Japanese).
import artlib_menus as M

print(M.tutorial_page(7, lang=0))
