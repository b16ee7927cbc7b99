"""The share toast: a cream card with an orange rim, in three slices so that the game
can stretch its straight middle to the lines it holds (the corners keep their shape).
Every slice is TOAST_W px wide; the middle one is cut where nothing changes downwards."""

import artlib as A

TOAST_W = 904       # 452 points: the screen's width less 14 points at each side
CAP_H = 40          # px of the top and the bottom slices
MID_H = 8
_FULL_H = 400       # the card drawn whole, each slice a window onto it
_RADIUS, _BORDER = 30, 8


def _card(top):
    A.ids.reset()
    body = A.panel(A.MARGIN + 2, top, TOAST_W - 2 * A.MARGIN - 4, _FULL_H, fill=A.CREAM,
                   border=A.BUTTON_ORANGE, radius=_RADIUS, border_w=_BORDER)
    return body


def slice_svg(part):
    if part == "top":
        return A.doc(TOAST_W, CAP_H, _card(A.MARGIN + 2))
    if part == "mid":
        return A.doc(TOAST_W, MID_H, _card(-_FULL_H / 2))
    # the bottom: the card's lower edge and its shadow inside the slice
    return A.doc(TOAST_W, CAP_H, _card(CAP_H - _FULL_H - A.SHADOW_DY - A.MARGIN - 2))
