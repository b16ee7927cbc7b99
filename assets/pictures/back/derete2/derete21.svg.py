# Clearing burst, part 2: a twinkle thrown outwards.
import artlib as A

s = A.sparkle(26, 26, 23, "#FFFFFF")
s += A.sparkle(26, 26, 14, A.GOLD_LIGHT)
print(A.doc(52, 52, s))
