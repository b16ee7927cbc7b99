# Tutorial explanation page 8 (English).
import artlib_menus as M

print(M.tutorial_page(8, lang=1))
