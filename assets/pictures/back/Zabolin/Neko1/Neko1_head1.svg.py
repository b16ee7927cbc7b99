# Big battle cat 1: part "head1" (see _bigcat.py).
import _bigcat

print(_bigcat.from_name(__file__))
