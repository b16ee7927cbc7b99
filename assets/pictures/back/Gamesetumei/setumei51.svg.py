# Tutorial explanation page 5 (English).
import artlib_menus as M

print(M.tutorial_page(5, lang=1))
