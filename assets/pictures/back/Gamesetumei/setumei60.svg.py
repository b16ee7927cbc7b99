# Tutorial explanation page 6 (Japanese).
import artlib_menus as M

print(M.tutorial_page(6, lang=0))
