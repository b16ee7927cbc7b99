# The pit's cursor for keys and pads: a ring of paw prints around the cat it is on, drawn over
# the cat (148 px) with room to spare so the cat's face stays clear.
import math

import artlib as A

SIDE = 216
c = SIDE / 2
R = 84            # ring centre line, px
RING_W = 11
FILL = A.GOLD_LIGHT
EDGE = A.outline_of(A.BUTTON_ORANGE)


def paw(x, y, angle):
    """One paw print on the ring, its toes pointing away from the cat."""
    pad = '<ellipse cx="0" cy="5" rx="14" ry="11" fill="%s" %s/>' % (A.WHITE, A.stroke_attrs(EDGE))
    toes = ""
    for dx, dy in ((-14, -11), (-5, -19), (5, -19), (14, -11)):
        toes += '<circle cx="%s" cy="%s" r="5.8" fill="%s" %s/>' % (
            A.f(dx), A.f(dy), A.WHITE, A.stroke_attrs(EDGE, 2.4))
    return A.group(pad + toes, transform="translate(%s %s) rotate(%s)" % (
        A.f(x), A.f(y), A.f(angle)))


# The ring: its outline, its fill, a darker tone along the lower right and a highlight at the
# upper left.
s = '<circle cx="%s" cy="%s" r="%s" fill="none" stroke="%s" stroke-width="%s"/>' % (
    A.f(c), A.f(c), A.f(R), EDGE, A.f(RING_W + 2 * A.OUTLINE_W))
s += '<circle cx="%s" cy="%s" r="%s" fill="none" stroke="%s" stroke-width="%s"/>' % (
    A.f(c), A.f(c), A.f(R), FILL, A.f(RING_W))
shade = A.shade_of(FILL)
a0, a1 = math.radians(-20), math.radians(110)
s += ('<path d="M %s %s A %s %s 0 0 1 %s %s" fill="none" stroke="%s" stroke-width="%s" '
      'stroke-linecap="round"/>' % (
          A.f(c + R * math.cos(a0)), A.f(c + R * math.sin(a0)), A.f(R), A.f(R),
          A.f(c + R * math.cos(a1)), A.f(c + R * math.sin(a1)), shade, A.f(RING_W * 0.45)))
s += '<ellipse cx="%s" cy="%s" rx="9" ry="4" fill="%s" opacity="%s" transform="rotate(-45 %s %s)"/>' % (
    A.f(c - R * 0.72), A.f(c - R * 0.70), A.WHITE, A.f(A.HIGHLIGHT_OPACITY),
    A.f(c - R * 0.72), A.f(c - R * 0.70))
# Four paws on the diagonals, the way a cat walks round its friend.
for deg in (45, 135, 225, 315):
    a = math.radians(deg - 90)
    s += paw(c + R * math.cos(a), c + R * math.sin(a), deg)
print(A.doc(SIDE, SIDE, s))
