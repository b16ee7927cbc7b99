# Fever dancer 2: part "star" (see _bigcat.py).
import _bigcat

print(_bigcat.from_name(__file__))
