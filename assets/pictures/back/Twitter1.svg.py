# Picture shared with the title's share text (English).
import artlib_menus as M

print(M.share_picture(lang=1))
