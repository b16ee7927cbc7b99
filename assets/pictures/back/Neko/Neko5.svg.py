# Pit cat of kind 5, plain.
import artlib as A

print(A.cat_picture(5, "normal"))
