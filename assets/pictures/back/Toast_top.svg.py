# The share toast, its top slice (see _toast.py).
import _toast as T

print(T.slice_svg("top"))
