# The score plaque of the game screen (Japanese).
import _plaque as P

print(P.plaque(0))
