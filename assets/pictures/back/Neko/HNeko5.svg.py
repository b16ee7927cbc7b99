# Pit cat of kind 5, head marker (brighter, warm glow, excited face; drawn at 1.2x over the head cat).
import artlib as A

print(A.cat_picture(5, "head"))
