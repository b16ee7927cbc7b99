"""Writing skeletal animation files (.ExportJson) in the layout of
assets/ANIMATION_FORMAT.md, from a few lines of python per file.

    arm = Armature("Neko0")
    arm.bone("body", z=1, pics=["Neko0_body.png"])
    arm.bone("head", parent="body", y=40, z=2, pics=["Neko0_head0.png", "Neko0_head1.png"])
    mv = arm.movement("0Normal", dr=120, loop=True)
    mv.key("head", 0, y=0)
    mv.key("head", 60, y=2, ease=SINE)
    mv.key("head", 120, y=0)
    print(arm.dump())

Units: design points, y up, rotations in radians counter-clockwise (the `rot`
argument takes degrees for readability), frames at 60 per second. Every
movement lists every bone: a bone a movement does not animate keeps its setup
pose with its default display (`hidden=True` bones default to display -1).
Key frames of a looping movement should end on frame `dr` with the values of
frame 0 so the loop closes without a jump; `Movement.close_loops()` adds such a
last key to every animated bone that lacks one.
"""

import json
import math

LINEAR, SINE, QUAD_OUT, QUAD_IN, BACK_OUT = 0, 1, 2, 3, 4


def _num(v):
    """Short, deterministic numbers in the output."""
    if isinstance(v, bool):
        return v
    if isinstance(v, int):
        return v
    r = round(v, 4)
    return int(r) if r == int(r) else r


class Movement:
    def __init__(self, arm, name, dr, loop, ease, to):
        self.arm, self.name, self.dr, self.loop, self.ease, self.to = arm, name, dr, loop, ease, to
        self.frames = {}  # bone -> {fi: frame}

    def key(self, bone, fi, x=0.0, y=0.0, sx=1.0, sy=None, rot=0.0, di=None, alpha=255, tint=None,
            tween=True, ease=None, evt=""):
        """A key frame for bone at frame fi; values are relative to the setup pose."""
        if bone not in self.arm.by_name:
            raise KeyError("no bone %s in %s" % (bone, self.arm.name))
        if not 0 <= fi <= self.dr:
            raise ValueError("frame %d outside 0..%d in %s" % (fi, self.dr, self.name))
        sy = sx if sy is None else sy
        if di is None:
            di = self.arm.by_name[bone]["_default_di"]
        r, g, b = tint or (255, 255, 255)
        k = math.radians(rot)
        fr = {"fi": fi, "dI": di, "x": _num(x), "y": _num(y), "cX": _num(sx), "cY": _num(sy),
              "kX": _num(k), "kY": _num(k), "tweenFrame": bool(tween),
              "twE": self.ease if ease is None else ease,
              "color": {"a": int(alpha), "r": int(r), "g": int(g), "b": int(b)}}
        if evt:
            fr["evt"] = evt
        self.frames.setdefault(bone, {})[fi] = fr
        return self

    def hold(self, bone, fi, **kw):
        """A key that does not tween to the next one (a cut)."""
        return self.key(bone, fi, tween=False, **kw)

    def close_loops(self):
        for bone, fs in self.frames.items():
            if self.dr not in fs:
                first = dict(fs[min(fs)])
                first["fi"] = self.dr
                first.pop("evt", None)
                fs[self.dr] = first
        return self

    def data(self):
        bones = []
        for b in self.arm.bones:
            fs = self.frames.get(b["name"])
            if not fs:
                fs = {0: {"fi": 0, "dI": b["_default_di"], "x": 0, "y": 0, "cX": 1, "cY": 1, "kX": 0, "kY": 0,
                          "tweenFrame": False, "twE": 0, "color": {"a": 255, "r": 255, "g": 255, "b": 255}}}
            bones.append({"name": b["name"], "frame_data": [fs[i] for i in sorted(fs)]})
        return {"name": self.name, "dr": self.dr, "lp": bool(self.loop), "to": self.to, "twE": self.ease,
                "mov_bone_data": bones}


class Armature:
    def __init__(self, name):
        self.name = name
        self.bones, self.by_name, self.movements = [], {}, []

    def bone(self, name, parent="", x=0.0, y=0.0, z=0, pics=(), sx=1.0, sy=None, rot=0.0, hidden=False):
        if name in self.by_name:
            raise ValueError("bone %s twice" % name)
        if parent and parent not in self.by_name:
            raise ValueError("parent %s of %s is not defined yet" % (parent, name))
        k = math.radians(rot)
        b = {"name": name, "parent": parent, "z": z, "x": _num(x), "y": _num(y), "cX": _num(sx),
             "cY": _num(sx if sy is None else sy), "kX": _num(k), "kY": _num(k),
             "display_data": [{"name": p, "displayType": 0} for p in pics],
             "_default_di": -1 if (hidden or not pics) else 0}
        self.bones.append(b)
        self.by_name[name] = b
        return b

    def movement(self, name, dr, loop, ease=LINEAR, to=0):
        mv = Movement(self, name, dr, loop, ease, to)
        self.movements.append(mv)
        return mv

    def pictures(self):
        seen = []
        for b in self.bones:
            for d in b["display_data"]:
                if d["name"] not in seen:
                    seen.append(d["name"])
        return seen

    def dump(self):
        bones = [{k: v for k, v in b.items() if not k.startswith("_")} for b in self.bones]
        doc = {
            "armature_data": [{"name": self.name, "bone_data": bones}],
            "animation_data": [{"name": self.name, "mov_data": [m.data() for m in self.movements]}],
            "content_scale": 1.0,
            "config_png_path": self.pictures(),
        }
        return json.dumps(doc, ensure_ascii=False, indent=1)
