# Pit cat of kind 1, plain.
import artlib as A

print(A.cat_picture(1, "normal"))
