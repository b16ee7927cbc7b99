# Picture shared with the title's share text (Japanese).
import artlib_menus as M

print(M.share_picture(lang=0))
