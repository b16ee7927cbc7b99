# "TIME UP!" sign that drops in when the game's time has run out.
import artlib as A

w, h = 820, 360
s = ""
# hanging strings
for x in (250, 570):
    s += '<path d="M%d,6 L%d,96" %s/>' % (x, x, A.stroke_attrs(A.WOOD_DARK, 6))
    s += '<circle cx="%d" cy="10" r="8" fill="%s" %s/>' % (x, A.GOLD_LIGHT, A.stroke_attrs(A.GOLD, 3))
s += A.panel(40, 80, w - 80, 250, radius=40, border_w=16)
# alarm clock on the left, a sleepy cat on the right
cx, cy = 150, 206
s += '<circle cx="%d" cy="%d" r="56" fill="#FFFFFF" %s/>' % (cx, cy, A.stroke_attrs(A.outline_of(A.BUTTON_PINK), 5))
for side in (-1, 1):
    s += '<circle cx="%d" cy="%d" r="18" fill="%s" %s/>' % (cx + side * 40, cy - 52, A.BUTTON_PINK,
                                                           A.stroke_attrs(A.outline_of(A.BUTTON_PINK), 3))
s += '<circle cx="%d" cy="%d" r="56" fill="none" %s/>' % (cx, cy, A.stroke_attrs(A.outline_of(A.BUTTON_PINK), 5))
s += '<path d="M%d,%d V%d M%d,%d L%d,%d" %s/>' % (cx, cy - 36, cy, cx, cy, cx + 26, cy + 14,
                                                  A.stroke_attrs(A.TEXT_BROWN, 7))
s += A.display_text(w / 2 + 72, 206, "TIME UP!", 104, fill=A.BUTTON_PINK, max_w=480, rim=None)
print(A.doc(w, h, s))
