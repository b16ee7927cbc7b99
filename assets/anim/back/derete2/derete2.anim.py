# Clearing burst played where a cleared cat was: movement "derete2" (0.5 s, once).
# It ends fully transparent, so it can stay until the game removes it at 1 s.
import math

from _armature import Armature, QUAD_OUT, SINE

arm = Armature("derete2")
arm.bone("ring", z=0, pics=["derete20.png"])
for i in range(4):
    arm.bone("puff%d" % i, z=1, pics=["derete22.png"])
for i in range(6):
    arm.bone("star%d" % i, z=2, pics=["derete21.png"])
mv = arm.movement("derete2", dr=30, loop=False, ease=QUAD_OUT)
mv.key("ring", 0, sx=0.3).key("ring", 8, sx=1.0, alpha=230).key("ring", 18, sx=1.35, alpha=0).key("ring", 30, sx=1.35, alpha=0)
for i in range(4):
    a = math.radians(45 + 90 * i)
    mv.key("puff%d" % i, 0, sx=0.4, alpha=220)
    mv.key("puff%d" % i, 16, x=34 * math.cos(a), y=34 * math.sin(a), sx=1.0, alpha=120, ease=SINE)
    mv.key("puff%d" % i, 26, x=40 * math.cos(a), y=40 * math.sin(a), sx=1.1, alpha=0)
    mv.key("puff%d" % i, 30, x=40 * math.cos(a), y=40 * math.sin(a), sx=1.1, alpha=0)
for i in range(6):
    a = math.radians(90 + 60 * i)
    mv.key("star%d" % i, 0, sx=0.3, alpha=255)
    mv.key("star%d" % i, 12, x=48 * math.cos(a), y=48 * math.sin(a), sx=1.0, rot=90, alpha=255)
    mv.key("star%d" % i, 24, x=62 * math.cos(a), y=62 * math.sin(a) - 6, sx=0.6, rot=180, alpha=0)
    mv.key("star%d" % i, 30, x=62 * math.cos(a), y=62 * math.sin(a) - 6, sx=0.6, rot=180, alpha=0)
print(arm.dump())
