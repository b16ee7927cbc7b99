# Pit cat of kind 4, marked (white glow ring: reachable from the chain's head).
import artlib as A

print(A.cat_picture(4, "marked"))
