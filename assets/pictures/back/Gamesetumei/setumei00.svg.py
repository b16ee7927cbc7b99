# Tutorial explanation page 0 (Japanese).
import artlib_menus as M

print(M.tutorial_page(0, lang=0))
