# Loading indicator of the ranking screen: one paw print of the ring.
import artlib as A

print(A.doc(60, 60, '<path d="%s" fill="#FFFFFF" %s/>' % (A.paw_path(30, 32, 24), A.stroke_attrs(A.TEXT_BROWN, 3))))
