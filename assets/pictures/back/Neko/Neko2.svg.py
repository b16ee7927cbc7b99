# Pit cat of kind 2, plain.
import artlib as A

print(A.cat_picture(2, "normal"))
