# Pit cat of kind 4, plain.
import artlib as A

print(A.cat_picture(4, "normal"))
