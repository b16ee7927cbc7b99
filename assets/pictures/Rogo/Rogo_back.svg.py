# Logo screen backdrop: a small cream tile the logo animation stretches over the screen.
import artlib as A

print(A.doc(32, 32, '<rect width="32" height="32" fill="%s"/>' % A.CREAM))
