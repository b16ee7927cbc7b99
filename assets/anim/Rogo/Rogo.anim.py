# Studio logo shown at start-up, movement "Rogo".
#
# The logo scene hands over to the title at the movement's first event, and the
# runtime reports "start" only when the movement's blend-in ("to" frames) is
# over. So what the player sees is that blend: for 2 s ("to" = 120 frames) the
# armature moves from its setup pose (mark smaller and turned, word mark lower,
# twinkle at full) into frame 0 (the finished logo, twinkle gone). The frames
# after 0 (a last twinkle and a fade-out) only show on a runtime that keeps
# playing after "start". The scene shows it at 1.5x, so the cream backdrop (a
# 16 pt tile stretched 22 x 46) covers even a 1040 pt tall screen.
from _armature import Armature, QUAD_OUT, SINE

MARK_START = 0.8          # setup scale of the mark; frame 0 brings it to 1
arm = Armature("Rogo")
arm.bone("back", z=0, sx=22, sy=46, pics=["Rogo_back.png"])
arm.bone("mark", y=30, z=1, sx=MARK_START, rot=-12, pics=["Rogo_mark.png"])
arm.bone("word", y=-66, z=1, pics=["Rogo_word.png"])
arm.bone("spark", x=42, y=-8, z=2, sx=1.4, pics=["Rogo_spark.png"])
mv = arm.movement("Rogo", dr=60, loop=False, ease=SINE, to=120)
mv.key("back", 0).key("back", 60)
mv.key("mark", 0, sx=1 / MARK_START, rot=12).key("mark", 30, sx=1 / MARK_START, rot=12) \
  .key("mark", 60, sx=1.05 / MARK_START, rot=12, alpha=0)
mv.key("word", 0, y=14).key("word", 30, y=14).key("word", 60, y=14, alpha=0)
mv.key("spark", 0, sx=0.2, alpha=0, ease=QUAD_OUT).key("spark", 8, sx=0.9, rot=45, alpha=255) \
  .key("spark", 24, sx=0.3, rot=90, alpha=0).key("spark", 60, sx=0.3, alpha=0)
print(arm.dump())
