# Title logo, English: ZABOLIN.
import artlib_menus as M

print(M.title_logo(lang=1))
