# The promotional banner our score server hands out (portal/banner.png): 320 x 50 points at the
# game's double density. A warm band with the four pit cats peeking up, the game's name and a
# small "play" button, its line as big as the smallest text of the game at 1x on the title's and the result's top strip.
import artlib as A
import artlib_menus as M

W, H = 640, 100
body = ""
body += '<defs>%s</defs>' % A.linear_gradient("band", A.lighten(A.BUTTON_ORANGE, 0.25),
                                              A.BUTTON_ORANGE)
body += '<path d="%s" fill="url(#band)" %s/>' % (A.rrect_path(2, 2, W - 4, H - 4, 18),
                                                  A.stroke_attrs(A.outline_of(A.BUTTON_ORANGE), 3))
# paw prints in the band, faint
for i, x in enumerate(range(40, W, 90)):
    body += '<path d="%s" fill="#FFFFFF" opacity="0.16"/>' % A.paw_path(x, 26 if i % 2 else 74, 9)
# the four kinds, side by side on the left
for i, kind in enumerate((0, 1, 2, 3)):
    body += A.cat(46 + i * 58, 56, 26, kind, mood="happy", shadow=True)
# the name, and a hint of what the banner leads to
body += A.display_text(388, 32, "ZABOLIN", 38, fill=A.BUTTON_PINK, max_w=250)
body += A.text(388, 75, "Chain the cats!", M.READABLE_LATIN, fill="#FFFFFF",
               outline=A.darken(A.BUTTON_ORANGE, 0.55), max_w=266)
body += A.sparkle(540, 20, 9) + A.sparkle(268, 84, 7)
# the play button on the right
body += A.button_group(556, 26, 70, 48, label="▶", fill=A.BUTTON_GREEN, size=26)
print(A.doc(W, H, body))
