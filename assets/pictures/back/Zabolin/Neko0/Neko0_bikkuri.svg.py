# Big battle cat 0: part "bikkuri" (see _bigcat.py).
import _bigcat

print(_bigcat.from_name(__file__))
