# The share toast, its mid slice (see _toast.py).
import _toast as T

print(T.slice_svg("mid"))
