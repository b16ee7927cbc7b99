"""The studio mark of Qorvant, Zabolin's maker: a "Q" drawn as an orbit with a
little planet inside and a gold star riding out on the tail."""
import artlib as A

TEAL = "#1F8A8A"
TEAL_DARK = "#0F4D4D"
PLANET = "#FF7A59"
INSIDE = "#D6F1EE"


def mark():
    w = h = 240
    cx, cy, r = 108, 106, 78
    s = '<circle cx="%d" cy="%d" r="%d" fill="%s"/>' % (cx, cy, r, INSIDE)
    s += '<circle cx="%d" cy="%d" r="%d" fill="none" stroke="%s" stroke-width="44"/>' % (cx, cy, r, TEAL_DARK)
    # tail of the Q: a swoosh leaving the ring at the lower right
    tail = "M%d,%d Q%d,%d %d,%d" % (cx + 40, cy + 50, cx + 68, cy + 84, cx + 96, cy + 90)
    s += '<path d="%s" fill="none" %s/>' % (tail, A.stroke_attrs(TEAL_DARK, 40))
    s += '<circle cx="%d" cy="%d" r="%d" fill="none" stroke="%s" stroke-width="34"/>' % (cx, cy, r, TEAL)
    s += '<path d="%s" fill="none" %s/>' % (tail, A.stroke_attrs(TEAL, 30))
    s += ('<path d="M%d,%d A%d,%d 0 0 1 %d,%d" fill="none" stroke="#FFFFFF" stroke-width="8" '
          'stroke-linecap="round" opacity="0.6"/>' % (cx - 62, cy - 30, r, r, cx - 20, cy - 76))
    ring = '<ellipse cx="%d" cy="%d" rx="44" ry="11" fill="none" %s transform="rotate(-20 %d %d)"/>'
    s += ring % (cx, cy, A.stroke_attrs(TEAL_DARK, 5), cx, cy)
    s += A.shaded_circle(cx, cy, 25, PLANET, outline=A.outline_of(PLANET))
    s += ('<path d="M%d,%d A44,11 0 0 0 %d,%d" fill="none" %s transform="rotate(-20 %d %d)"/>'
          % (cx - 44, cy, cx + 44, cy, A.stroke_attrs(TEAL_DARK, 5), cx, cy))
    s += '<path d="%s" fill="%s" %s/>' % (A.star_path(cx + 96, cy + 90, 24, 11, rot=-72), A.GOLD_LIGHT,
                                          A.stroke_attrs(A.GOLD, 4))
    return A.doc(w, h, s)


def word():
    w, h = 400, 88
    s = A.text(w / 2, h / 2, "QORVANT", 60, fill=TEAL_DARK, max_w=w - 20, extra='letter-spacing="6"')
    return A.doc(w, h, s)
