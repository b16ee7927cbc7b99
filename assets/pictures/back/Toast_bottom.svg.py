# The share toast, its bottom slice (see _toast.py).
import _toast as T

print(T.slice_svg("bottom"))
