"""The game screen's pause button (normal and pressed)."""
import artlib as A


def pause(pressed):
    icon = ""
    for dx in (-11, 11):
        icon += '<rect x="%d" y="-17" width="13" height="34" rx="5" fill="#FFFFFF" %s/>' % (
            dx - 6, A.stroke_attrs(A.outline_of(A.BUTTON_BLUE), 3))
    return A.button_svg(104, 104, pressed=pressed, icon=icon, fill=A.BUTTON_BLUE, radius=24)
