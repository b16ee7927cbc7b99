# Big battle cat 2: part "hit" (see _bigcat.py).
import _bigcat

print(_bigcat.from_name(__file__))
