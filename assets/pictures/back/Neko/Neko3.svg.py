# Pit cat of kind 3, plain.
import artlib as A

print(A.cat_picture(3, "normal"))
