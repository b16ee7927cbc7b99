# Fever dancer 1: part "crown" (see _bigcat.py).
import _bigcat

print(_bigcat.from_name(__file__))
