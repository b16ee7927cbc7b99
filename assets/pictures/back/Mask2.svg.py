# Dimming cover (fever cut-in, game over, tutorial pages): translucent, full screen.
import artlib as A

w, h = A.SCREEN_W * 2, A.SCREEN_H_MAX * 2
print(A.doc(w, h, '<rect width="%d" height="%d" fill="#1B1426" opacity="0.55"/>' % (w, h)))
