# Tutorial explanation page 5 (Japanese).
import artlib_menus as M

print(M.tutorial_page(5, lang=0))
