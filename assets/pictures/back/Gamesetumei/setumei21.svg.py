# Tutorial explanation page 2 (English).
import artlib_menus as M

print(M.tutorial_page(2, lang=1))
