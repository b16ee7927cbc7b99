# Fever dancer 0: part "head" (see _bigcat.py).
import _bigcat

print(_bigcat.from_name(__file__))
