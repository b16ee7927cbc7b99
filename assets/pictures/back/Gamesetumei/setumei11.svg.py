# Tutorial explanation page 1 (English).
import artlib_menus as M

print(M.tutorial_page(1, lang=1))
