# Fever dancer 2: part "paw" (see _bigcat.py).
import _bigcat

print(_bigcat.from_name(__file__))
