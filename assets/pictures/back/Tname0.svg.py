# Title logo, Japanese: ザボリン with the Latin name.
import artlib_menus as M

print(M.title_logo(lang=0))
