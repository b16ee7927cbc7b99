# Tutorial explanation page 3 (English).
import artlib_menus as M

print(M.tutorial_page(3, lang=1))
