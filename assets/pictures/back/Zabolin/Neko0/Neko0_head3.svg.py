# Big battle cat 0: part "head3" (see _bigcat.py).
import _bigcat

print(_bigcat.from_name(__file__))
