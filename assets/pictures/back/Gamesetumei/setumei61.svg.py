# Tutorial explanation page 6 (English).
import artlib_menus as M

print(M.tutorial_page(6, lang=1))
