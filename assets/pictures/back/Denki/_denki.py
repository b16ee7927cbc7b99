"""Electric arcs that run around the pit during a fever."""
import artlib as A


def zigzag(points, w, h):
    d = "M" + " L".join("%s,%s" % (A.f(x), A.f(y)) for x, y in points)
    glow = "#FFF27A"
    s = '<path d="%s" fill="none" %s opacity="0.35"/>' % (d, A.stroke_attrs(glow, 22))
    s += '<path d="%s" fill="none" %s opacity="0.9"/>' % (d, A.stroke_attrs("#FFD23F", 10))
    s += '<path d="%s" fill="none" %s/>' % (d, A.stroke_attrs("#FFFFFF", 4))
    return A.doc(w, h, s)


def bolt():
    """A vertical bolt for the pit's side walls (32 x 260 pt)."""
    w, h = 64, 520
    xs = [32, 18, 44, 22, 46, 16, 40, 24, 44, 30]
    pts = [(xs[i % len(xs)], 14 + i * (h - 28) / 19.0) for i in range(20)]
    pts = [(x if i % 2 else 64 - x, y) for i, (x, y) in enumerate(pts)]
    return zigzag(pts, w, h)


def arc():
    """A horizontal arc for the pit's rim (280 x 28 pt)."""
    w, h = 560, 56
    ys = [28, 12, 40, 18, 44, 14, 36]
    pts = [(14 + i * (w - 28) / 23.0, ys[i % len(ys)]) for i in range(24)]
    return zigzag(pts, w, h)
