# Tutorial explanation page 7 (English).
import artlib_menus as M

print(M.tutorial_page(7, lang=1))
