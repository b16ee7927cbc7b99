# The score plaque of the game screen (English).
import _plaque as P

print(P.plaque(1))
