# Pit cat of kind 1, marked (white glow ring: reachable from the chain's head).
import artlib as A

print(A.cat_picture(1, "marked"))
