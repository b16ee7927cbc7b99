# Fever pip 2 of 10, lit (same size as the meter, placed on it).
import _meter as M

print(M.pip(2))
