# Tutorial explanation page 4 (English).
import artlib_menus as M

print(M.tutorial_page(4, lang=1))
