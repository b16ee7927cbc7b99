# Pit cat of kind 0, plain.
import artlib as A

print(A.cat_picture(0, "normal"))
