# Tutorial explanation page 8 (Japanese).
import artlib_menus as M

print(M.tutorial_page(8, lang=0))
