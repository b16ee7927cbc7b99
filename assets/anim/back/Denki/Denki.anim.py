# Fever electricity around the pit: movement "Denki" (looping, 0.4 s).
# The game anchors it at the bottom centre of its setup-pose bounds, 7 pt below
# the pit's back scenery; the lowest bolts end exactly at y = 0, so that point is
# also the origin. Bolts run up both side walls, arcs along the pit's rim.
import artlib as A
from _armature import Armature

RIM_Y = A.FIELD_BACK_H - A.FIELD_RIM_OVERLAP + A.FIELD_RIM_H / 2 + 7   # the rim's middle
arm = Armature("Denki")
bones = [("boltL", -226, 130, "Denki0.png"), ("boltR", 226, 130, "Denki0.png"),
         ("boltL2", -230, 250, "Denki0.png"), ("boltR2", 230, 250, "Denki0.png"),
         ("arcL", -110, RIM_Y, "Denki1.png"), ("arcR", 110, RIM_Y, "Denki1.png")]
for name, x, y, pic in bones:
    arm.bone(name, x=x, y=y, z=1, pics=[pic])
mv = arm.movement("Denki", dr=24, loop=True)
# Each bone flickers on its own beat: (frame, alpha, x jitter, y jitter)
beats = {
    "boltL": [(0, 255, 0, 0), (4, 90, 2, 0), (8, 0, 0, 0), (12, 255, -2, 6), (17, 140, 0, 0), (24, 255, 0, 0)],
    "boltR": [(0, 0, 0, 0), (5, 255, 0, 4), (10, 120, -2, 0), (14, 255, 2, -4), (19, 0, 0, 0), (24, 0, 0, 0)],
    "boltL2": [(0, 120, 0, 0), (6, 255, 2, -6), (11, 0, 0, 0), (18, 255, -2, 0), (24, 120, 0, 0)],
    "boltR2": [(0, 255, 0, 0), (7, 0, 0, 0), (13, 200, 2, 6), (20, 255, 0, 0), (24, 255, 0, 0)],
    "arcL": [(0, 200, 0, 0), (3, 255, 6, 2), (9, 60, 0, 0), (15, 255, -6, -2), (21, 120, 0, 0), (24, 200, 0, 0)],
    "arcR": [(0, 60, 0, 0), (6, 255, -6, 2), (12, 200, 0, 0), (18, 255, 6, -2), (24, 60, 0, 0)],
}
for name, keys in beats.items():
    for fi, a, dx, dy in keys:
        mv.hold(name, fi, alpha=a, x=dx, y=dy, sy=1.0 if fi % 2 == 0 else 0.96)
print(arm.dump())
