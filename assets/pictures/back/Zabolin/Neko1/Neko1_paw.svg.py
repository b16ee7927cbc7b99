# Big battle cat 1: part "paw" (see _bigcat.py).
import _bigcat

print(_bigcat.from_name(__file__))
