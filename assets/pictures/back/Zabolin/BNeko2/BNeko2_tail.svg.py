# Fever dancer 2: part "tail" (see _bigcat.py).
import _bigcat

print(_bigcat.from_name(__file__))
