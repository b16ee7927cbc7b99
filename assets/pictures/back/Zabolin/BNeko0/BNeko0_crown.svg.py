# Fever dancer 0: part "crown" (see _bigcat.py).
import _bigcat

print(_bigcat.from_name(__file__))
