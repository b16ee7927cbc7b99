"""Scenery of the game screen: the pit (back and front), the big cats' bench and
the full-screen background, each in a day theme (normal play) and a night theme
(fever). Sizes follow the layout numbers in tools/artlib.py; all drawing here is
in pixels (2x). y grows downwards in SVG, so a height h in points above a
picture's bottom edge is at y = picture height - 2 h."""

import artlib as A

W = A.SCREEN_W * 2                      # 960 px

DAY = {
    "sky": (A.SKY_TOP, A.SKY_BOTTOM),
    "wall": ("#F7E6CB", "#F1DCBC"),     # pit back wall staves, alternating
    "wall_line": "#E3C7A2",
    "wall_edge": "#E6C9A3",
    "floor": A.WOOD,
    "floor_dark": A.WOOD_DARK,
    "rim": A.WOOD,
    "rim_top": "#DDB28A",
    "rim_dark": A.WOOD_DARK,
    "hill_far": "#D3EEC7",
    "hill_near": "#B5DFA4",
    "bench": "#D9A877",
    "bench_top": "#EBC49A",
    "ground": "#9FD68A",
    "ground_dark": "#7FBF6B",
}
NIGHT = {
    "sky": ("#1E1838", "#45337A"),
    "wall": ("#3A2C69", "#42337A"),
    "wall_line": "#2E2256",
    "wall_edge": "#2C2152",
    "floor": "#6E4FA6",
    "floor_dark": "#4E3582",
    "rim": "#7B52B8",
    "rim_top": "#F2C94C",
    "rim_dark": "#55378C",
    "hill_far": "#3A2C66",
    "hill_near": "#2D2253",
    "bench": "#8B5CC8",
    "bench_top": "#B488E8",
    "ground": "#3A2C66",
    "ground_dark": "#2A1F4D",
}

# Physics floor of the pit: (x, y above the bottom margin) in points.
FLOOR = [(0, 75), (60, 52), (120, 38), (180, 30), (240, 27), (300, 30), (360, 38), (420, 52), (480, 75)]
BIG_CAT_X = [90, 200, 310, 420]         # points


def smooth(points):
    """Catmull-Rom spline through points, as an SVG path fragment (starting with M)."""
    p = points
    d = "M%s,%s" % (A.f(p[0][0]), A.f(p[0][1]))
    for i in range(len(p) - 1):
        p0 = p[max(i - 1, 0)]
        p1, p2 = p[i], p[i + 1]
        p3 = p[min(i + 2, len(p) - 1)]
        c1 = (p1[0] + (p2[0] - p0[0]) / 6.0, p1[1] + (p2[1] - p0[1]) / 6.0)
        c2 = (p2[0] - (p3[0] - p1[0]) / 6.0, p2[1] - (p3[1] - p1[1]) / 6.0)
        d += " C%s,%s %s,%s %s,%s" % (A.f(c1[0]), A.f(c1[1]), A.f(c2[0]), A.f(c2[1]), A.f(p2[0]), A.f(p2[1]))
    return d


def stars(x0, y0, x1, y1, n, seed, rmax=7):
    """n small twinkles in a box, placed by a fixed pseudo-random sequence."""
    s, v = "", seed
    for i in range(n):
        v = (v * 1103515245 + 12345) % 2147483648
        x = x0 + (v % 10007) / 10007.0 * (x1 - x0)
        v = (v * 1103515245 + 12345) % 2147483648
        y = y0 + (v % 10009) / 10009.0 * (y1 - y0)
        r = 2.5 + (i * 7 % 5) / 4.0 * (rmax - 2.5)
        col = "#FFF6C8" if i % 3 else "#FFFFFF"
        s += A.sparkle(x, y, r, col, 0.55 + 0.45 * ((i * 3) % 4) / 3.0) if i % 4 == 0 else \
            '<circle cx="%s" cy="%s" r="%s" fill="%s" opacity="0.8"/>' % (A.f(x), A.f(y), A.f(r * 0.35), col)
    return s


def sky(w, h, theme, gid):
    top, bottom = theme["sky"]
    return (A.linear_gradient(gid, top, bottom),
            '<rect width="%s" height="%s" fill="url(#%s)"/>' % (A.f(w), A.f(h), gid))


# ----------------------------------------------------------------------------
# back/Field1.png, back/fback2.png: the pit's inside, behind the cats
# ----------------------------------------------------------------------------


def field_back(theme):
    A.ids.reset()
    h = A.FIELD_BACK_H * 2
    s = ""
    staves = 8
    sw = W / float(staves)
    for i in range(staves):
        s += '<rect x="%s" y="0" width="%s" height="%s" fill="%s"/>' % (
            A.f(i * sw), A.f(sw + 1), A.f(h), theme["wall"][i % 2])
        if i:
            s += '<path d="M%s,0 V%s" %s/>' % (A.f(i * sw), A.f(h), A.stroke_attrs(theme["wall_line"], 3))
    # soft inner edges of the bowl at both sides
    for x, d in ((0, 1), (W, -1)):
        s += '<rect x="%s" y="0" width="28" height="%s" fill="%s" opacity="0.8"/>' % (
            A.f(x if d > 0 else x - 28), A.f(h), theme["wall_edge"])
    if theme is NIGHT:
        s += stars(30, 20, W - 30, h - 200, 46, 7, rmax=9)
    else:
        for i, (x, y) in enumerate(((150, 260), (470, 200), (800, 290), (300, 420), (660, 430))):
            s += '<path d="%s" fill="%s" opacity="0.5"/>' % (A.paw_path(x, y, 26), theme["wall_line"])
    # the floor: wood under the physics edge
    pts = [(x * 2, h - y * 2) for x, y in FLOOR]
    d = smooth(pts) + " L%s,%s L0,%s Z" % (W, h, h)
    s += '<path d="%s" fill="%s"/>' % (d, theme["floor"])
    lower = [(x, y + 34) for x, y in pts]
    s += '<path d="%s" fill="%s"/>' % (smooth(lower) + " L%s,%s L0,%s Z" % (W, h, h), theme["floor_dark"])
    s += '<path d="%s" fill="none" %s/>' % (smooth(pts), A.stroke_attrs(A.lighten(theme["floor"], 0.35), 6))
    s += '<path d="%s" fill="none" %s/>' % (smooth([(x, y - 4) for x, y in pts]),
                                            A.stroke_attrs(A.outline_of(theme["floor"]), 3))
    return A.doc(W, h, s)


# ----------------------------------------------------------------------------
# back/Field0.png, back/fback1.png: the rim in front of the cats and the sky above
# ----------------------------------------------------------------------------


def field_front(theme):
    A.ids.reset()
    h = A.FIELD_FRONT_H * 2
    rim_h = A.FIELD_RIM_H * 2
    defs, s = sky(W, h, theme, "sky")
    horizon = h - rim_h
    if theme is NIGHT:
        s += stars(20, 20, W - 20, horizon - 260, 90, 3, rmax=10)
        s += '<circle cx="780" cy="260" r="70" fill="#FFF1B0"/><circle cx="750" cy="240" r="62" fill="%s"/>' % theme["sky"][0]
        s += '<circle cx="780" cy="260" r="96" fill="#FFF1B0" opacity="0.12"/>'
    else:
        for cx, cy, cw, op in ((170, 230, 240, 0.95), (720, 140, 300, 0.9), (520, 520, 200, 0.8),
                               (120, 700, 180, 0.7), (850, 640, 220, 0.75)):
            s += A.cloud(cx, cy, cw, opacity=op)
    # rolling hills behind the bench
    far = [(-20, horizon - 170), (160, horizon - 250), (380, horizon - 200), (600, horizon - 280),
           (820, horizon - 210), (980, horizon - 240)]
    near = [(-20, horizon - 120), (200, horizon - 160), (470, horizon - 110), (720, horizon - 170), (980, horizon - 120)]
    s += '<path d="%s L980,%s L-20,%s Z" fill="%s"/>' % (smooth(far), h, h, theme["hill_far"])
    s += '<path d="%s L980,%s L-20,%s Z" fill="%s"/>' % (smooth(near), h, h, theme["hill_near"])
    if theme is DAY:
        for x, y in ((90, horizon - 118), (330, horizon - 128), (610, horizon - 150), (880, horizon - 126)):
            s += '<circle cx="%s" cy="%s" r="7" fill="#FFFFFF"/><circle cx="%s" cy="%s" r="3" fill="#F5C542"/>' % (
                x, y, x, y)
    else:
        for x, y in ((120, horizon - 130), (560, horizon - 120), (860, horizon - 140)):
            s += '<circle cx="%s" cy="%s" r="5" fill="#F2C94C" opacity="0.9"/>' % (x, y)
    # the rim: a thick rounded lip of the bowl
    top = horizon
    s += '<rect x="-10" y="%s" width="%s" height="%s" rx="26" fill="%s" %s/>' % (
        A.f(top + 6), W + 20, rim_h, theme["rim"], A.stroke_attrs(A.outline_of(theme["rim"])))
    s += '<rect x="-10" y="%s" width="%s" height="%s" fill="%s"/>' % (A.f(top + rim_h - 40), W + 20, 40, theme["rim_dark"])
    s += '<rect x="-10" y="%s" width="%s" height="34" rx="17" fill="%s" %s/>' % (
        A.f(top + 2), W + 20, theme["rim_top"], A.stroke_attrs(A.outline_of(theme["rim"])))
    s += '<rect x="40" y="%s" width="%s" height="8" rx="4" fill="#FFFFFF" opacity="0.5"/>' % (A.f(top + 9), W - 80)
    for i in range(1, 6):
        x = i * W / 6.0
        s += '<path d="M%s,%s V%s" %s/>' % (A.f(x), A.f(top + 38), A.f(h - 4),
                                          A.stroke_attrs(A.darken(theme["rim"], 0.8), 3))
        s += '<circle cx="%s" cy="%s" r="6" fill="%s"/>' % (A.f(x - 22), A.f(top + 66), A.darken(theme["rim"], 0.72))
    if theme is NIGHT:
        for i in range(12):
            x = 40 + i * (W - 80) / 11.0
            s += '<circle cx="%s" cy="%s" r="7" fill="#FFE98A" %s/>' % (
                A.f(x), A.f(top + rim_h - 22), A.stroke_attrs("#B8860B", 2))
    return A.doc(W, h, s, defs)


# ----------------------------------------------------------------------------
# back/Field2.png, back/Field3.png: the bench with four cushions for the big cats
# ----------------------------------------------------------------------------


def field_top(theme):
    A.ids.reset()
    h = A.FIELD_TOP_H * 2
    s = ""
    # bench: top face and front face, resting on the rim (bottom edge)
    s += A.shaded_rrect(-12, 78, W + 24, h - 84, 18, theme["bench"],
                        top_light=theme["bench_top"], hl=False)
    s += '<rect x="-12" y="%s" width="%s" height="5" fill="#000" opacity="0.12"/>' % (A.f(h - 36), W + 24)
    for i in range(1, 8):
        s += '<path d="M%s,%s V%s" %s/>' % (A.f(i * W / 8.0), A.f(120), A.f(h - 10),
                                          A.stroke_attrs(A.darken(theme["bench"], 0.82), 3))
    if theme is NIGHT:
        for i in range(16):
            x = 30 + i * (W - 60) / 15.0
            col = ("#F0E442", "#FF8A3D", "#FFFFFF", "#E45DE0")[i % 4]
            s += '<circle cx="%s" cy="%s" r="8" fill="%s" %s/>' % (A.f(x), A.f(h - 30), col,
                                                                    A.stroke_attrs("#3A2466", 2))
    # one cushion per big cat, tinted with its kind's colour
    for k, x in enumerate(BIG_CAT_X):
        cx = x * 2
        base = A.CAT_FILL[k] if theme is DAY else A.CAT_FILL[4 if k % 2 == 0 else 5]
        col = A.lighten(base, 0.55)
        s += A.shadow_ellipse(cx, 96, 96, 14)
        s += ('<path d="M%s,%s Q%s,%s %s,%s Q%s,%s %s,%s Q%s,%s %s,%s Q%s,%s %s,%s Z" fill="%s" %s/>'
              % (A.f(cx - 96), A.f(72), A.f(cx - 100), A.f(40), A.f(cx - 60), A.f(38), A.f(cx), A.f(30),
                 A.f(cx + 60), A.f(38), A.f(cx + 100), A.f(40), A.f(cx + 96), A.f(72),
                 A.f(cx), A.f(108), A.f(cx - 96), A.f(72), col, A.stroke_attrs(A.outline_of(base))))
        s += '<path d="M%s,%s Q%s,%s %s,%s" fill="none" %s opacity="0.6"/>' % (
            A.f(cx - 70), A.f(70), A.f(cx), A.f(86), A.f(cx + 70), A.f(70), A.stroke_attrs(A.darken(col, 0.85), 3))
        s += A.highlight(cx - 50, 48, 22, 6, rot=-6)
        for side in (-1, 1):
            tx = cx + side * 98
            s += '<circle cx="%s" cy="%s" r="9" fill="%s" %s/>' % (
                A.f(tx), A.f(74), A.darken(col, 0.8), A.stroke_attrs(A.outline_of(base), 2))
    return A.doc(W, h, s)


# ----------------------------------------------------------------------------
# back/back0.png, back/back1.png: the full-screen background (tall screens)
# ----------------------------------------------------------------------------


def background(theme):
    A.ids.reset()
    h = A.SCREEN_H_MAX * 2
    strip = A.BOTTOM_MARGIN_TALL * 2
    defs, s = sky(W, h, theme, "bsky")
    if theme is DAY:
        for cx, cy, cw in ((200, 300, 260), (760, 520, 300), (420, 900, 220), (150, 1300, 240), (800, 1500, 260)):
            s += A.cloud(cx, cy, cw, opacity=0.9)
    else:
        s += stars(20, 20, W - 20, h - strip - 40, 150, 11, rmax=10)
    # the ground the bowl stands on (the only part left uncovered on tall screens)
    g = h - strip
    s += '<path d="M0,%s Q240,%s 480,%s T960,%s V%s H0 Z" fill="%s"/>' % (
        g - 10, g - 26, g - 8, g - 10, h, theme["ground"])
    s += '<rect x="0" y="%s" width="%s" height="%s" fill="%s"/>' % (g + 70, W, strip - 70, theme["ground_dark"])
    s += '<path d="M0,%s Q240,%s 480,%s T960,%s" fill="none" %s/>' % (
        g - 10, g - 26, g - 8, g - 10, A.stroke_attrs(A.outline_of(theme["ground"])))
    for i in range(12):
        x = 40 + i * 80
        y = g + 30 + (i % 3) * 14
        if theme is DAY:
            s += '<path d="M%s,%s q6,-18 12,0 M%s,%s q6,-14 12,0" fill="none" %s/>' % (
                x, y, x + 10, y + 4, A.stroke_attrs(theme["ground_dark"], 3))
        else:
            s += A.sparkle(x, y, 6, "#F2C94C", 0.7)
    for x in (130, 520, 860):
        s += '<path d="%s" fill="%s" opacity="0.5"/>' % (A.paw_path(x, g + 100, 16), theme["ground"])
    return A.doc(W, h, s, defs)
