# Fade-out cover before every scene change: opaque, warm dark. One flat colour, so a small
# picture stretched over the screen looks exactly like a full-screen one and decodes at once.
import artlib as A

w = h = 16
print(A.doc(w, h, '<rect width="%d" height="%d" fill="#1E1612"/>' % (w, h)))
