# Pit cat of kind 3, marked (white glow ring: reachable from the chain's head).
import artlib as A

print(A.cat_picture(3, "marked"))
