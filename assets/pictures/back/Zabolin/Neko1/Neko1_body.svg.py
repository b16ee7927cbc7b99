# Big battle cat 1: part "body" (see _bigcat.py).
import _bigcat

print(_bigcat.from_name(__file__))
