# The result screen's share button (the title has its own in each language).
import artlib_menus as M

print(M.title_icon("Twitter", pressed=False))
