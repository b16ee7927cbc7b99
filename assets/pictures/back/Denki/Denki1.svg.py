# Fever electricity: an arc along the rim of the pit.
import _denki

print(_denki.arc())
