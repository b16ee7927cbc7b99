# Loading indicator of the ranking screen: the cat in the middle of the paw ring.
import artlib as A

print(A.doc(144, 144, A.cat(72, 74, 58, 0, mood="happy", shadow=False)))
