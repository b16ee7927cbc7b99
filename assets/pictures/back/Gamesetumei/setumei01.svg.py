# Tutorial explanation page 0 (English).
import artlib_menus as M

print(M.tutorial_page(0, lang=1))
