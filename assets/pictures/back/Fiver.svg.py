# Fever cut-in banner: "FEVER!" on a ribbon with the two fever cats.
import math

import artlib as A

w, h = 880, 340
cx, cy = w / 2, h / 2
s = ""
# starburst behind the ribbon
pts = []
for i in range(32):
    a = math.radians(i * 360 / 32.0)
    r = (165 if i % 2 == 0 else 120)
    pts.append("%s,%s" % (A.f(cx + math.cos(a) * r * 2.3), A.f(cy + math.sin(a) * r * 0.95)))
s += '<path d="M%s Z" fill="%s" %s/>' % (" L".join(pts), A.GOLD_LIGHT, A.stroke_attrs(A.GOLD))
# ribbon: two tails and the band
tail = A.darken(A.CAT_FILL[5], 0.8)
for side in (-1, 1):
    x0 = cx + side * 300
    x1 = cx + side * 410
    s += '<path d="M%s,%s L%s,%s L%s,%s L%s,%s L%s,%s Z" fill="%s" %s/>' % (
        A.f(x0), A.f(cy - 30), A.f(x1), A.f(cy - 30), A.f(x1 - side * 34), A.f(cy + 18), A.f(x1), A.f(cy + 66),
        A.f(x0), A.f(cy + 66), tail, A.stroke_attrs(A.outline_of(A.CAT_FILL[5])))
s += A.shaded_rrect(cx - 330, cy - 66, 660, 122, 30, A.CAT_FILL[5], top_light=A.lighten(A.CAT_FILL[5], 0.2))
s += A.display_text(cx, cy - 6, "FEVER!", 118, fill=A.CAT_FILL[4], outline="#7A2E00", max_w=520)
s += A.cat(84, 92, 58, 4, mood="happy")
s += A.cat(w - 84, 250, 58, 5, mood="open")
for x, y, r in ((190, 36, 18), (700, 40, 22), (250, 304, 14), (640, 300, 16)):
    s += A.sparkle(x, y, r, "#FFFFFF")
print(A.doc(w, h, s))
