# Loading indicator of the ranking screen: movement "Data" (looping, 0.8 s):
# a ring of paw prints lights up one after another around a bobbing cat.
import math

from _armature import Armature, SINE

arm = Armature("Data")
arm.bone("face", z=1, pics=["Data_face.png"])
N = 8
for i in range(N):
    a = math.radians(90 - i * 360.0 / N)
    arm.bone("paw%d" % i, x=64 * math.cos(a), y=64 * math.sin(a), z=0, rot=-i * 360.0 / N, pics=["Data_paw.png"])
mv = arm.movement("Data", dr=48, loop=True)
for i in range(N):
    for fi in range(0, 49, 6):
        t = ((fi - 6 * i) % 48) / 18.0
        v = max(0.0, 1.0 - t)
        mv.key("paw%d" % i, fi, alpha=70 + 185 * v, sx=0.85 + 0.25 * v)
mv.key("face", 0, rot=-5, ease=SINE).key("face", 12, y=3).key("face", 24, rot=5, ease=SINE) \
  .key("face", 36, y=3).key("face", 48, rot=-5)
print(arm.dump())
