# Pit cat of kind 0, marked (white glow ring: reachable from the chain's head).
import artlib as A

print(A.cat_picture(0, "marked"))
