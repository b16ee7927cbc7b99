# "READY?" shown at the start of a game, before the clock runs.
import artlib as A

w, h = 720, 230
s = ""
for x, y, r in ((70, 60, 26), (650, 70, 20), (610, 180, 14), (110, 185, 16)):
    s += A.sparkle(x, y, r, A.GOLD_LIGHT)
s += A.display_text(w / 2, h / 2, "READY?", 140, fill=A.BUTTON_BLUE, max_w=w - 40)
print(A.doc(w, h, s))
