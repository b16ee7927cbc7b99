# Fade-out cover before every scene change: opaque, full screen, warm dark.
import artlib as A

w, h = A.SCREEN_W * 2, A.SCREEN_H_MAX * 2
print(A.doc(w, h, '<rect width="%d" height="%d" fill="#1E1612"/>' % (w, h)))
