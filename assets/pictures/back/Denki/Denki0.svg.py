# Fever electricity: a bolt along a side wall of the pit.
import _denki

print(_denki.bolt())
