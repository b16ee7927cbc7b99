# Tutorial explanation page 9 (English).
import artlib_menus as M

print(M.tutorial_page(9, lang=1))
