# "GO!" that bounces in when the clock starts.
import artlib as A

w, h = 560, 300
s = ""
for i in range(12):
    import math
    a = math.radians(i * 30 + 15)
    x1, y1 = w / 2 + math.cos(a) * 150, h / 2 + math.sin(a) * 100
    x2, y2 = w / 2 + math.cos(a) * 262, h / 2 + math.sin(a) * 140
    s += '<path d="M%s,%s L%s,%s" %s opacity="0.9"/>' % (A.f(x1), A.f(y1), A.f(x2), A.f(y2),
                                                         A.stroke_attrs(A.GOLD_LIGHT, 10))
s += A.display_text(w / 2, h / 2, "GO!", 190, fill=A.BUTTON_ORANGE, max_w=w - 80)
print(A.doc(w, h, s))
