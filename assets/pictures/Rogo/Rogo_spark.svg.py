# Studio logo: the twinkle on the mark's star.
import artlib as A

print(A.doc(64, 64, A.sparkle(32, 32, 30, "#FFFFFF") + A.sparkle(32, 32, 16, A.GOLD_LIGHT)))
