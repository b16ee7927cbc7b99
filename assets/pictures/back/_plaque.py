"""The score plaque (top of the game screen); the game draws the number right-aligned
15 pt in from the right edge, 9 pt below the centre. Sback0 is the Japanese one, Sback1
the English one: only the caption differs."""
import artlib as A
import artlib_menus as M


def plaque(lang):
    A.ids.reset()
    w, h = 340, 112
    s = A.panel(3, 3, w - 6, h - 9, radius=26, border_w=7)
    s += '<path d="%s" fill="%s"/>' % (A.paw_path(36, 32, 14), A.BUTTON_ORANGE)
    s += M.hud_caption(60, 32, lang, "スコア", "SCORE")
    s += '<path d="M24,%d H%d" %s/>' % (h - 20, w - 24, A.stroke_attrs(A.CREAM_DARK, 4))
    return A.doc(w, h, s)
