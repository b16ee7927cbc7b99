# Review prompt window (Japanese devices only).
import artlib_menus as M

print(M.review_window())
