"""Pictures shown over the pit while a game is played: the start's READY? and GO!, the
clearing burst's puffs and twinkles in each cat's own colour, the brightened chained cat
and the chain-length bubble. Built on artlib's style (sizes in px at 2x).
"""

import math

import artlib as A

# The clearing puff and twinkle pictures, px (square).
PUFF = 56
SPARK = 44
# The chain-length bubble: a round bubble with a short tail towards the head (lower left);
# its body's centre is at (52, 40) px and the tail's tip at (6, 82) px.
BUBBLE_W, BUBBLE_H = 92, 88
BUBBLE_R = 36


def lit_cat(kind):
    """A chained cat: the pit cat about 20 % brighter, drawn exactly over it (no shadow of its
    own: the cat beneath has one)."""
    A.ids.reset()
    size, r = A.CAT_PICTURE, 66
    c = size / 2.0
    return A.doc(size, size, A.cat(c, c, r, kind, variant="bright", shadow=False))


def _blob(cx, cy, r, fill):
    return '<circle cx="%s" cy="%s" r="%s" fill="%s"/>' % (A.f(cx), A.f(cy), A.f(r), fill)


def clear_puff(kind):
    """A round puff of cloud in the cat's colour: its lighter fill, its own outline, the one
    shade and highlight."""
    A.ids.reset()
    fill = A.lighten(A.CAT_FILL[kind], 0.35)
    outline = A.cat_outline(kind)
    c = PUFF / 2.0
    lobes = ((c - 8, c + 4, 13), (c + 3, c - 7, 14), (c + 10, c + 6, 12), (c, c + 9, 12))
    sil = "".join(_blob(x, y, r, "#000") for x, y, r in lobes)
    s = "".join('<circle cx="%s" cy="%s" r="%s" fill="none" %s/>' % (
        A.f(x), A.f(y), A.f(r), A.stroke_attrs(outline, 6)) for x, y, r in lobes)
    s += "".join(_blob(x, y, r, A.shade_of(fill)) for x, y, r in lobes)
    cid = A.ids.new("puffclip")
    s += '<clipPath id="%s">%s</clipPath>' % (cid, sil)
    s += '<g clip-path="url(#%s)">%s</g>' % (cid, "".join(_blob(x - 3, y - 3, r, fill) for x, y, r in lobes))
    s += A.highlight(c - 4, c - 11, 6, 3.5)
    return A.doc(PUFF, PUFF, s)


def _star4(cx, cy, r, k=0.3):
    q = r * k
    return "M%s,%s Q%s,%s %s,%s Q%s,%s %s,%s Q%s,%s %s,%s Q%s,%s %s,%s Z" % tuple(A.f(v) for v in (
        cx, cy - r, cx + q, cy - q, cx + r, cy, cx + q, cy + q, cx, cy + r,
        cx - q, cy + q, cx - r, cy, cx - q, cy - q, cx, cy - r))


def clear_spark(kind):
    """A four-pointed twinkle in the cat's colour with a white heart."""
    A.ids.reset()
    c = SPARK / 2.0
    fill = A.brighter(A.CAT_FILL[kind], 0.15)
    s = '<path d="%s" fill="%s" %s/>' % (_star4(c, c, c - 3), fill, A.stroke_attrs(A.cat_outline(kind), 3))
    s += '<path d="%s" fill="#FFFFFF"/>' % _star4(c, c, c * 0.45)
    return A.doc(SPARK, SPARK, s)


def chain_bubble(credit):
    """The bubble that shows the chain's length beside its head: white, and green like the
    time meter once the chain is long enough to buy time. The game writes the number at the
    bubble's centre (brown on white, white outlined in the green's outline on green)."""
    A.ids.reset()
    fill = A.BUTTON_GREEN if credit else A.WHITE
    outline = A.outline_of(A.BUTTON_GREEN) if credit else A.TEXT_BROWN
    cx, cy = BUBBLE_W - BUBBLE_R - 4, BUBBLE_R + 4
    tail = "M%s,%s L%s,%s L%s,%s Z" % (A.f(cx - 30), A.f(cy + 14), A.f(6), A.f(BUBBLE_H - 6),
                                       A.f(cx - 10), A.f(cy + 30))
    s = '<path d="%s" fill="%s" %s/>' % (tail, fill, A.stroke_attrs(outline, 6))
    s += A.shaded_circle(cx, cy, BUBBLE_R, fill, outline=outline,
                         shade=None if credit else A.darken(fill, 0.93))
    s += '<path d="%s" fill="%s"/>' % (tail, fill)  # joins the tail to the body without a seam
    return A.doc(BUBBLE_W, BUBBLE_H, s)


# The big words of a game, in each language: Japanese in the heavy face's Black (display_text
# picks it for kana), English in the round Latin face.
JA = 0
SIGN_WORDS = {
    "ready": ("よーい", "READY?"),
    "go": ("スタート！", "GO!"),
    "fever": ("フィーバー！", "FEVER!"),
    "time_up": ("タイムアップ！", "TIME UP!"),
}


def sign_word(name, lang):
    ja, en = SIGN_WORDS[name]
    return ja if lang == JA else en


def ready_sign(lang):
    """"READY?" on a blue ribbon: solid, outlined, with a soft shadow, so that it reads over
    the shelf and the pit of either stage."""
    import artlib_menus as M
    A.ids.reset()
    w, h = 720, 250
    cx, cy = w / 2.0, 112
    band_w, band_h = 520, 132
    body = M.ribbon(cx, cy, band_w, band_h, A.BUTTON_BLUE)
    ol = A.outline_of(A.BUTTON_BLUE)
    body += A.display_text(cx, cy - 2, sign_word("ready", lang), 112 if lang != JA else 100, fill=A.WHITE,
                           outline=ol, rim=None, outline_w=7, max_w=band_w - 2 * A.TEXT_PAD - 20, shadow=False)
    for x, y, r in ((52, 40, 24), (672, 52, 20), (640, 200, 14), (86, 196, 15)):
        body += '<path d="%s" fill="%s" %s/>' % (_star4(x, y, r), A.GOLD_LIGHT, A.stroke_attrs(A.GOLD, 3))
    return A.doc(w, h, A.soft_shadow(body, dy=9, blur=6, opacity=0.35) + body)


def go_sign(lang):
    """"GO!" on a gold starburst: solid, outlined, with a soft shadow. The Japanese word is
    longer, so its burst is wider and its letters smaller."""
    A.ids.reset()
    wide = 1.0 if lang != JA else 1.3
    w, h = int(600 * wide), 340
    cx, cy = w / 2.0, 160
    pts = []
    n = 18
    for i in range(2 * n):
        a = math.radians(i * 180.0 / n - 90)
        rx, ry = (268 * wide, 146) if i % 2 == 0 else (206 * wide, 110)
        pts.append("%s,%s" % (A.f(cx + math.cos(a) * rx), A.f(cy + math.sin(a) * ry)))
    burst = '<path d="M%s Z" fill="%s" %s/>' % (" L".join(pts), A.GOLD_LIGHT, A.stroke_attrs(A.GOLD, 6))
    burst += '<ellipse cx="%s" cy="%s" rx="%s" ry="98" fill="%s"/>' % (A.f(cx), A.f(cy), A.f(186 * wide),
                                                                       A.lighten(A.GOLD_LIGHT, 0.55))
    body = burst + A.display_text(cx, cy - 2, sign_word("go", lang), 176, fill=A.BUTTON_ORANGE, outline="#8A4A00",
                                  outline_w=7, rim_w=7, max_w=440 * wide, shadow=False)
    return A.doc(w, h, A.soft_shadow(body, dy=10, blur=7, opacity=0.35) + body)


def fever_banner(lang):
    """The fever cut-in: the word on a vermilion ribbon over a gold starburst, with the two
    fever cats."""
    A.ids.reset()
    w, h = 880, 340
    cx, cy = w / 2, h / 2
    pts = []
    for i in range(32):
        a = math.radians(i * 360 / 32.0)
        r = (165 if i % 2 == 0 else 120)
        pts.append("%s,%s" % (A.f(cx + math.cos(a) * r * 2.3), A.f(cy + math.sin(a) * r * 0.95)))
    s = '<path d="M%s Z" fill="%s" %s/>' % (" L".join(pts), A.GOLD_LIGHT, A.stroke_attrs(A.GOLD))
    # ribbon: two tails and the band
    tail = A.darken(A.CAT_FILL[5], 0.8)
    for side in (-1, 1):
        x0 = cx + side * 300
        x1 = cx + side * 410
        s += '<path d="M%s,%s L%s,%s L%s,%s L%s,%s L%s,%s Z" fill="%s" %s/>' % (
            A.f(x0), A.f(cy - 30), A.f(x1), A.f(cy - 30), A.f(x1 - side * 34), A.f(cy + 18), A.f(x1), A.f(cy + 66),
            A.f(x0), A.f(cy + 66), tail, A.stroke_attrs(A.outline_of(A.CAT_FILL[5])))
    s += A.shaded_rrect(cx - 330, cy - 66, 660, 122, 30, A.CAT_FILL[5], top_light=A.lighten(A.CAT_FILL[5], 0.2))
    s += A.display_text(cx, cy - 6, sign_word("fever", lang), 118 if lang != JA else 96, fill=A.CAT_FILL[4],
                        outline="#7A2E00", max_w=520)
    s += A.cat(84, 92, 58, 4, mood="happy")
    s += A.cat(w - 84, 250, 58, 5, mood="open")
    for x, y, r in ((190, 36, 18), (700, 40, 22), (250, 304, 14), (640, 300, 16)):
        s += A.sparkle(x, y, r, "#FFFFFF")
    return A.doc(w, h, s)


def time_up_sign(lang):
    """The sign that drops in when the game's time has run out: a wooden board on two strings,
    an alarm clock beside the words."""
    A.ids.reset()
    w, h = 820, 360
    s = ""
    for x in (250, 570):
        s += '<path d="M%d,6 L%d,96" %s/>' % (x, x, A.stroke_attrs(A.WOOD_DARK, 6))
        s += '<circle cx="%d" cy="10" r="8" fill="%s" %s/>' % (x, A.GOLD_LIGHT, A.stroke_attrs(A.GOLD, 3))
    s += A.panel(40, 80, w - 80, 250, radius=40, border_w=16)
    cx, cy = 150, 206
    ring = A.outline_of(A.BUTTON_PINK)
    s += '<circle cx="%d" cy="%d" r="56" fill="#FFFFFF" %s/>' % (cx, cy, A.stroke_attrs(ring, 5))
    for side in (-1, 1):
        s += '<circle cx="%d" cy="%d" r="18" fill="%s" %s/>' % (cx + side * 40, cy - 52, A.BUTTON_PINK,
                                                               A.stroke_attrs(ring, 3))
    s += '<circle cx="%d" cy="%d" r="56" fill="none" %s/>' % (cx, cy, A.stroke_attrs(ring, 5))
    s += '<path d="M%d,%d V%d M%d,%d L%d,%d" %s/>' % (cx, cy - 36, cy, cx, cy, cx + 26, cy + 14,
                                                      A.stroke_attrs(A.TEXT_BROWN, 7))
    s += A.display_text(w / 2 + 72, 206, sign_word("time_up", lang), 104 if lang != JA else 84,
                        fill=A.BUTTON_PINK, max_w=480, rim=None)
    return A.doc(w, h, s)
