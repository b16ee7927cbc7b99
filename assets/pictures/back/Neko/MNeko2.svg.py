# Pit cat of kind 2, marked (white glow ring: reachable from the chain's head).
import artlib as A

print(A.cat_picture(2, "marked"))
