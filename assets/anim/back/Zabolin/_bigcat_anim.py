"""The big battle cats (Neko<k>, four movements each) and their fever dancers
(BNeko<k>). Part pictures come from assets/pictures/back/Zabolin/_bigcat.py.

Big cat k, origin = the point the game places it at (its cushion's top is 42 pt
below the origin; the game throws cleared cats at 15 pt left of and 17 pt below
the origin, the belly):
Movements blend in briefly ("to": Normal 8, Hippari 4, Bashi 2 frames; Gan 0,
since the game cuts to Hippari after exactly 0.3 s).
  k+"Normal"   loop, 2 s: breathing, tail sway, a blink
  k+"Gan"      0.3 s, once: startled jump, "!" pops up, a mouse scurries in
  k+"Hippari"  loop, 0.67 s: the cat tugs the mouse's tail, the mouse strains away
  k+"Bashi"    0.9 s, once: wind-up and swat; impact star at 0.3 s (frame 18,
               event "hit", when the game plays the whack sound), the dizzy mouse
               spins away
Fever dancer k, origin 13 pt left of and 52 pt below the big cat's:
  k+"Bonus"    loop, 0.8 s: hops with both paws up, crown and twinkles
"""

import math

from _armature import Armature, LINEAR, SINE, QUAD_OUT, QUAD_IN, BACK_OUT

ARM_ROT_HOLD = -37     # right arm angle when its paw holds the mouse's tail


def _parts(arm, p, base_x, base_y, mouse=True):
    """Bones shared by both kinds of cat: pivots carry motion, their children the pictures."""
    arm.bone("bodyPivot", x=base_x, y=base_y)
    arm.bone("tailPivot", parent="bodyPivot", x=30, y=-14, z=0)
    arm.bone("tail", parent="tailPivot", x=5, y=27, z=0, pics=[p + "_tail.png"])
    arm.bone("body", parent="bodyPivot", z=1, pics=[p + "_body.png"])
    arm.bone("armL", parent="bodyPivot", x=-22, y=4, z=2)
    arm.bone("pawL", parent="armL", y=-16, z=2, pics=[p + "_paw.png"])
    arm.bone("headPivot", parent="bodyPivot", y=35, z=3)


def bigcat(k):
    p = "Neko%d" % k
    arm = Armature(p)
    _parts(arm, p, 0, -12)
    arm.bone("head", parent="headPivot", z=3, pics=[p + "_head%d.png" % i for i in range(5)])
    arm.bone("mousePivot", x=30, y=-26, z=4)
    arm.bone("mouse", parent="mousePivot", z=4, pics=[p + "_mouse0.png", p + "_mouse1.png"], hidden=True)
    arm.bone("armR", parent="bodyPivot", x=22, y=4, z=5)
    arm.bone("pawR", parent="armR", y=-16, z=5, pics=[p + "_paw.png"])
    arm.bone("mark", x=40, y=50, z=6, pics=[p + "_bikkuri.png"], hidden=True)
    arm.bone("hit", x=36, y=-16, z=7, pics=[p + "_hit.png"], hidden=True)

    # --- Normal: idle -------------------------------------------------------
    mv = arm.movement("%dNormal" % k, dr=120, loop=True, ease=SINE, to=8)
    mv.key("bodyPivot", 0).key("bodyPivot", 60, sx=1.02, sy=0.98).key("bodyPivot", 120)
    mv.key("headPivot", 0).key("headPivot", 60, y=1.5, rot=2).key("headPivot", 120)
    mv.key("tailPivot", 0, rot=-6).key("tailPivot", 60, rot=10).key("tailPivot", 120, rot=-6)
    mv.hold("head", 0, di=0).hold("head", 96, di=1).hold("head", 102, di=0).hold("head", 120, di=0)

    # --- Gan: startled, a mouse turns up ------------------------------------
    mv = arm.movement("%dGan" % k, dr=18, loop=False)
    mv.key("bodyPivot", 0, ease=QUAD_OUT).key("bodyPivot", 5, y=9, sx=0.96, sy=1.05, ease=QUAD_IN) \
      .key("bodyPivot", 10, sx=1.05, sy=0.95, ease=SINE).key("bodyPivot", 18)
    mv.hold("head", 0, di=2).hold("head", 18, di=2)
    mv.key("mark", 0, sx=0.2, alpha=0, di=0, ease=BACK_OUT).key("mark", 7, sx=1.25, di=0, ease=SINE) \
      .key("mark", 12, di=0).key("mark", 18, di=0, rot=-8)
    mv.key("mousePivot", 0, x=24, y=-6, sx=0.6, ease=BACK_OUT).key("mousePivot", 9).key("mousePivot", 18)
    mv.key("mouse", 0, di=0, alpha=0).key("mouse", 6, di=0).key("mouse", 18, di=0)
    mv.key("armR", 0, ease=SINE).key("armR", 8).key("armR", 18, rot=ARM_ROT_HOLD)
    mv.key("tailPivot", 0).key("tailPivot", 5, rot=25).key("tailPivot", 18, rot=10)

    # --- Hippari: the tug ---------------------------------------------------
    mv = arm.movement("%dHippari" % k, dr=40, loop=True, ease=SINE, to=4)
    mv.key("bodyPivot", 0, x=-1, rot=4).key("bodyPivot", 20, x=-3, rot=9, sx=1.03, sy=0.97).key("bodyPivot", 40, x=-1, rot=4)
    mv.key("headPivot", 0, rot=2).key("headPivot", 20, rot=6, y=-1).key("headPivot", 40, rot=2)
    mv.hold("head", 0, di=3).hold("head", 40, di=3)
    mv.key("armR", 0, rot=ARM_ROT_HOLD).key("armR", 20, rot=ARM_ROT_HOLD + 8).key("armR", 40, rot=ARM_ROT_HOLD)
    mv.key("armL", 0, rot=-10).key("armL", 20, rot=-18).key("armL", 40, rot=-10)
    mv.key("mousePivot", 0).key("mousePivot", 10, x=2, y=2).key("mousePivot", 20, x=-3) \
      .key("mousePivot", 30, x=2, y=2).key("mousePivot", 40)
    mv.key("mouse", 0, di=0).key("mouse", 40, di=0)
    mv.key("tailPivot", 0, rot=20).key("tailPivot", 20, rot=30).key("tailPivot", 40, rot=20)

    # --- Bashi: the swat ----------------------------------------------------
    mv = arm.movement("%dBashi" % k, dr=54, loop=False, to=2)
    mv.key("bodyPivot", 0, rot=4, ease=QUAD_OUT).key("bodyPivot", 12, rot=10, x=-2, sx=0.97, sy=1.04, ease=QUAD_IN) \
      .key("bodyPivot", 18, rot=-10, x=3, sx=1.06, sy=0.95, ease=SINE, evt="hit").key("bodyPivot", 34, rot=-3, ease=SINE) \
      .key("bodyPivot", 54)
    mv.hold("head", 0, di=4).hold("head", 36, di=0).hold("head", 54, di=0)
    mv.key("armR", 0, rot=ARM_ROT_HOLD, ease=QUAD_OUT).key("armR", 12, rot=150).key("armR", 14, rot=150, ease=QUAD_IN) \
      .key("armR", 18, rot=20, ease=SINE).key("armR", 30, rot=20, ease=SINE).key("armR", 44)
    mv.key("armL", 0, rot=-10, ease=SINE).key("armL", 18, rot=-25, ease=SINE).key("armL", 44)
    mv.key("mousePivot", 0).key("mousePivot", 18, ease=QUAD_OUT) \
      .key("mousePivot", 40, x=40, y=80, rot=-540, sx=0.6)
    mv.hold("mouse", 0, di=0).key("mouse", 18, di=1).key("mouse", 40, di=1, alpha=0).hold("mouse", 41, di=-1) \
      .hold("mouse", 54, di=-1)
    mv.hold("hit", 0, di=-1).key("hit", 18, di=0, sx=0.4, ease=QUAD_OUT).key("hit", 23, di=0, sx=1.25, rot=20) \
      .key("hit", 32, di=0, sx=1.35, rot=30, alpha=0).hold("hit", 33, di=-1).hold("hit", 54, di=-1)
    mv.key("tailPivot", 0, rot=20).key("tailPivot", 18, rot=45).key("tailPivot", 54, rot=0)
    return arm.dump()


def bonuscat(k):
    p = "BNeko%d" % k
    arm = Armature(p)
    _parts(arm, p, 13, 40)
    arm.bone("head", parent="headPivot", z=3, pics=[p + "_head.png"])
    arm.bone("crown", parent="headPivot", y=36, z=4, pics=[p + "_crown.png"])
    arm.bone("armR", parent="bodyPivot", x=22, y=4, z=5)
    arm.bone("pawR", parent="armR", y=-16, z=5, pics=[p + "_paw.png"])
    for i, (x, y) in enumerate(((-36, 96), (58, 88), (64, 30))):
        arm.bone("star%d" % i, x=x, y=y, z=6, pics=[p + "_star.png"])

    mv = arm.movement("%dBonus" % k, dr=48, loop=True, ease=SINE)
    mv.key("bodyPivot", 0, sx=1.06, sy=0.94, ease=QUAD_OUT).key("bodyPivot", 12, y=12, ease=QUAD_IN) \
      .key("bodyPivot", 24, sx=1.06, sy=0.94, ease=QUAD_OUT).key("bodyPivot", 36, y=12, ease=QUAD_IN) \
      .key("bodyPivot", 48, sx=1.06, sy=0.94)
    mv.key("headPivot", 0, rot=-8).key("headPivot", 24, rot=8).key("headPivot", 48, rot=-8)
    mv.key("armL", 0, rot=-150).key("armL", 12, rot=-120).key("armL", 24, rot=-150).key("armL", 36, rot=-120) \
      .key("armL", 48, rot=-150)
    mv.key("armR", 0, rot=150).key("armR", 12, rot=120).key("armR", 24, rot=150).key("armR", 36, rot=120) \
      .key("armR", 48, rot=150)
    mv.key("tailPivot", 0, rot=-15).key("tailPivot", 24, rot=20).key("tailPivot", 48, rot=-15)
    for i in range(3):
        for fi in range(0, 49, 8):                 # a periodic twinkle, a third of a loop apart
            v = max(0.0, math.cos(2 * math.pi * (fi - 16 * i) / 48.0))
            mv.key("star%d" % i, fi, sx=0.6 + 0.5 * v, alpha=90 + 165 * v, rot=fi * 3.75)
    return arm.dump()
