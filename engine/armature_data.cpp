// Reading animation files into the armature registry.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/armature.h"
#include "engine/director.h"
#include "engine/log.h"

namespace zb {
namespace {

using json = nlohmann::json;

constexpr float kPi = 3.14159265358979f;
constexpr float kBackOvershoot = 1.70158f;  // the usual "back" easing overshoot
constexpr int kPictureDisplay = 0;          // displayType of a plain picture

// Reads one document, keeping the first problem found as a message naming where it is.
class Reader {
  public:
    // Empty means no problem so far. Callers test it wherever a null or false result alone can't
    // tell an absent key from a bad one.
    std::string error;

    // Returns false every time so that a reader can report and give up in one statement. The first
    // message stays, since later calls come from outer levels that know less about the place.
    bool fail(const std::string& where, const std::string& what) {
        if (error.empty()) error = where + ": " + what;
        return false;
    }
    // The result points into the parsed document and is valid only while that lives. Null has two
    // meanings for an optional list: absent, with no error set, or present with the wrong type,
    // with the error set.
    const json* array(const json& o, const char* key, const std::string& where, bool required) {
        auto it = o.find(key);
        if (it == o.end()) {
            if (required) fail(where, std::string("no \"") + key + "\" list");
            return nullptr;
        }
        if (!it->is_array()) {
            fail(where, std::string("\"") + key + "\" is not a list");
            return nullptr;
        }
        return &*it;
    }
    // An absent optional key leaves `out` as the caller set it, which is how defaults work
    // throughout the reader. A key present as null is not absent: it fails as "not text".
    bool string(const json& o, const char* key, std::string& out, const std::string& where,
                bool required) {
        auto it = o.find(key);
        if (it == o.end()) return required ? fail(where, std::string("no \"") + key + "\"") : true;
        if (!it->is_string()) return fail(where, std::string("\"") + key + "\" is not text");
        out = it->get<std::string>();
        return true;
    }
    // A number that fits `T`. Anything else (1e40 or 2^64 - 1 for an int, 1e39 for a float)
    // fails here, before a conversion that has no defined result. An integer field takes a
    // fraction towards zero.
    template <class T>
    bool number(const json& o, const char* key, T& out, const std::string& where,
                bool required = false) {
        auto it = o.find(key);
        if (it == o.end()) return required ? fail(where, std::string("no \"") + key + "\"") : true;
        if (!it->is_number()) return fail(where, std::string("\"") + key + "\" is not a number");
        const double v = it->get<double>();
        // lowest() rather than min(), because for a float min() is the smallest positive value and
        // would reject zero and all negatives. The test is done in double, before the cast: 2.9
        // then becomes 2 for an int, and -0.5 becomes 0.
        if (!std::isfinite(v) || v < static_cast<double>(std::numeric_limits<T>::lowest()) ||
            v > static_cast<double>(std::numeric_limits<T>::max()))
            return fail(where, std::string("\"") + key + "\" is out of range: " + it->dump());
        out = static_cast<T>(v);
        return true;
    }
    bool boolean(const json& o, const char* key, bool& out, const std::string& where) {
        auto it = o.find(key);
        if (it == o.end()) return true;
        if (it->is_boolean()) {
            out = it->get<bool>();
            return true;
        }
        if (it->is_number()) {  // some exporters write 0/1
            // Any non-zero number counts as true, including -1 and 0.5.
            out = it->get<double>() != 0.0;
            return true;
        }
        return fail(where, std::string("\"") + key + "\" is not true or false");
    }
    // Shared by setup poses and key frames. Missing keys keep the BoneValues defaults, offset 0
    // and scale 1, which are neutral in both uses: adding 0 and multiplying by 1 change nothing.
    // Reading stops at the first bad key.
    bool values(const json& o, BoneValues& v, const std::string& where) {
        return number(o, "x", v.x, where) && number(o, "y", v.y, where) &&
               number(o, "cX", v.scaleX, where) && number(o, "cY", v.scaleY, where) &&
               number(o, "kX", v.skewX, where) && number(o, "kY", v.skewY, where);
    }
};

// `fallback` is what an absent "twE" gives: linear for a movement, the movement's own easing for a
// key frame. An integer outside the enum, such as 7 or -1, only warns, while text or a number too
// big for an int fails the file.
bool readEasing(Reader& rd, const json& o, Easing fallback, Easing& out, const std::string& where) {
    int e = static_cast<int>(fallback);
    if (!rd.number(o, "twE", e, where)) return false;
    if (e < static_cast<int>(Easing::Linear) || e > static_cast<int>(Easing::BackOut)) {
        ZB_LOGW("%s: easing %d is not supported; linear instead", where.c_str(), e);
        e = static_cast<int>(Easing::Linear);
    }
    out = static_cast<Easing>(e);
    return true;
}

// Without "color" the key frame keeps opaque white, and a channel left out of the object counts as
// 255.
bool readColor(Reader& rd, const json& frame, Color4& c, const std::string& where) {
    auto it = frame.find("color");
    if (it == frame.end()) return true;
    if (!it->is_object()) return rd.fail(where, "\"color\" is not an object");
    // Channels beyond 0..255, however far, are clamped into it.
    double a = 255, r = 255, g = 255, b = 255;
    // Channels are read as doubles so that a value too big for a byte, or even an int, reaches the
    // clamp instead of failing the range check: 300 gives 255, -5 gives 0 and 127.9 gives 127.
    if (!rd.number(*it, "a", a, where) || !rd.number(*it, "r", r, where) ||
        !rd.number(*it, "g", g, where) || !rd.number(*it, "b", b, where))
        return false;
    auto byte = [](double v) { return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0)); };
    c = {byte(a), byte(r), byte(g), byte(b)};
    return true;
}

// Reads everything about a bone but its parent, which may stand later in the file and is resolved
// by orderBones once all the bones are known.
bool readBone(Reader& rd, const json& b, const std::string& folder, const std::string& arm,
              BoneDef& out) {
    if (!b.is_object()) return rd.fail("armature \"" + arm + "\"", "a bone is not an object");
    if (!rd.string(b, "name", out.name, "armature \"" + arm + "\"", true)) return false;
    const std::string where = "bone \"" + out.name + "\"";
    if (!rd.values(b, out.setup, where) || !rd.number(b, "z", out.z, where)) return false;
    const json* displays = rd.array(b, "display_data", where, false);
    // A null list is fine when the key is absent but not when it has the wrong type, so the error
    // must be tested before the null.
    if (!rd.error.empty()) return false;
    if (!displays) return true;
    for (const json& d : *displays) {
        std::string name;
        int type = kPictureDisplay;
        if (!d.is_object()) return rd.fail(where, "a display is not an object");
        if (!rd.string(d, "name", name, where, true) || !rd.number(d, "displayType", type, where))
            return false;
        // Keep the slot so display indices stay right; only pictures are drawn.
        out.pictures.push_back(type == kPictureDisplay
                                   ? (folder.empty() ? name : folder + "/" + name)
                                   : std::string());
    }
    return true;
}

// Parents before children, and every parent known; false on a missing parent or a cycle.
bool orderBones(Reader& rd, const json& bones, ArmatureDef& a) {
    std::vector<std::string> parents;
    for (const json& b : bones) {
        std::string p;
        // Taking the name with value() can't throw here: readBone has already checked that each
        // bone is an object with a text name.
        if (!rd.string(b, "parent", p, "bone \"" + b.value("name", std::string()) + "\"", false))
            return false;
        parents.push_back(p);
    }
    for (size_t i = 0; i < a.bones.size(); ++i) {
        // An empty or absent parent leaves the index at -1, which marks a root.
        if (parents[i].empty()) continue;
        a.bones[i].parent = a.boneIndex(parents[i]);
        if (a.bones[i].parent < 0)
            return rd.fail("bone \"" + a.bones[i].name + "\"",
                           "unknown parent \"" + parents[i] + "\"");
    }
    std::vector<bool> placed(a.bones.size(), false);
    // Each pass places the bones whose parent is already placed, including those placed earlier in
    // the same pass, so a file listing parents first needs a single pass. With a child at 0 and
    // its root at 1, the first pass places 1, the second 0, and the evaluation order is {1, 0}.
    while (a.evaluation.size() < a.bones.size()) {
        const size_t before = a.evaluation.size();
        for (size_t i = 0; i < a.bones.size(); ++i) {
            const int p = a.bones[i].parent;
            if (!placed[i] && (p < 0 || placed[static_cast<size_t>(p)])) {
                placed[i] = true;
                a.evaluation.push_back(static_cast<int>(i));
            }
        }
        // A pass that places nothing can't be followed by one that does, so the remaining bones
        // form a cycle or hang from one. A bone naming itself as parent ends here too. Without
        // this test the loop would never finish.
        if (a.evaluation.size() == before)
            return rd.fail("armature \"" + a.name + "\"", "bones are their own ancestors");
    }
    for (size_t i = 0; i < a.bones.size(); ++i) a.drawOrder.push_back(static_cast<int>(i));
    // The sort must be stable to keep file order among equal depths: z values {5, 0, 5} give the
    // order {1, 0, 2}.
    std::stable_sort(a.drawOrder.begin(), a.drawOrder.end(),
                     [&](int x, int y) { return a.bones[x].z < a.bones[y].z; });
    return true;
}

bool readArmature(Reader& rd, const json& j, const std::string& folder, ArmatureDef& a) {
    if (!j.is_object()) return rd.fail("armature_data", "an entry is not an object");
    if (!rd.string(j, "name", a.name, "armature_data", true)) return false;
    const json* bones = rd.array(j, "bone_data", "armature \"" + a.name + "\"", true);
    if (!bones) return false;
    for (const json& b : *bones) {
        BoneDef bone;
        if (!readBone(rd, b, folder, a.name, bone)) return false;
        // Names must be unique because parents and movements refer to bones by name, and boneIndex
        // returns just the first match. The test comes before the push, or the bone would find
        // itself.
        if (a.boneIndex(bone.name) >= 0)
            return rd.fail("armature \"" + a.name + "\"", "bone \"" + bone.name + "\" twice");
        a.bones.push_back(std::move(bone));
    }
    return orderBones(rd, *bones, a);
}

// Only "fi" is required. Any other missing key keeps its KeyFrame default: display 0, no change to
// the setup pose, white, tweening on, no event.
bool readFrame(Reader& rd, const json& f, Easing movementEasing, const std::string& where,
               KeyFrame& k) {
    if (!f.is_object()) return rd.fail(where, "a key frame is not an object");
    if (!rd.number(f, "fi", k.index, where, true)) return false;
    if (k.index < 0) return rd.fail(where, "negative frame index " + std::to_string(k.index));
    return rd.number(f, "dI", k.display, where) && rd.values(f, k.delta, where) &&
           readColor(rd, f, k.color, where) && rd.boolean(f, "tweenFrame", k.tween, where) &&
           readEasing(rd, f, movementEasing, k.easing, where) &&
           rd.string(f, "evt", k.event, where, false);
}

bool readMovementBone(Reader& rd, const json& mb, const ArmatureDef& a, Easing easing,
                      const std::string& where, MovementDef& m) {
    std::string name;
    if (!mb.is_object()) return rd.fail(where, "a bone entry is not an object");
    if (!rd.string(mb, "name", name, where, true)) return false;
    const int bone = a.boneIndex(name);
    // A movement may name a bone the armature lacks; that entry is dropped with a warning, its key
    // frames unread, and the file still loads.
    if (bone < 0) {
        ZB_LOGW("%s: no bone \"%s\" in the armature; ignored", where.c_str(), name.c_str());
        return true;
    }
    const std::string at = where + " bone \"" + name + "\"";
    const json* frames = rd.array(mb, "frame_data", at, true);
    if (!frames) return false;
    // Indexing is valid because readMovement has already sized `m.frames` to the bone count. A
    // second entry for the same bone adds its keys to the first one's.
    auto& keys = m.frames[static_cast<size_t>(bone)];
    for (const json& f : *frames) {
        KeyFrame k;
        if (!readFrame(rd, f, easing, at, k)) return false;
        keys.push_back(std::move(k));
    }
    // Leaves the keys in ascending frame order whatever the file's order; keys with the same index
    // stay in the order they were read.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const KeyFrame& x, const KeyFrame& y) { return x.index < y.index; });
    return true;
}

bool readMovement(Reader& rd, const json& j, const ArmatureDef& a, MovementDef& m) {
    const std::string owner = "animation \"" + a.name + "\"";
    if (!j.is_object()) return rd.fail(owner, "a movement is not an object");
    if (!rd.string(j, "name", m.name, owner, true)) return false;
    const std::string where = "movement \"" + m.name + "\"";
    Easing easing = Easing::Linear;
    if (!rd.number(j, "dr", m.duration, where, true) || !rd.boolean(j, "lp", m.loop, where) ||
        !rd.number(j, "to", m.durationTo, where) ||
        !readEasing(rd, j, Easing::Linear, easing, where))
        return false;
    if (m.duration < 0) return rd.fail(where, "negative duration");
    // A negative blend time means no blend. A negative duration is refused instead, while a
    // duration of 0 is accepted.
    m.durationTo = std::max(0, m.durationTo);
    // One list per bone, made before any entry is read. Bones the movement doesn't mention keep an
    // empty list, which stands for the setup pose.
    m.frames.assign(a.bones.size(), {});
    const json* bones = rd.array(j, "mov_bone_data", where, true);
    if (!bones) return false;
    for (const json& mb : *bones)
        if (!readMovementBone(rd, mb, a, easing, where, m)) return false;
    return true;
}

// Runs after all armatures are read, since each animation attaches its movements to an armature by
// name and resolves bone names against it. A document with no "animation_data" is valid and gives
// armatures without movements.
bool readAnimations(Reader& rd, const json& doc, std::vector<ArmatureDef>& arms) {
    const json* anims = rd.array(doc, "animation_data", "document", false);
    if (!rd.error.empty()) return false;
    if (!anims) return true;
    for (const json& an : *anims) {
        std::string name;
        if (!an.is_object()) return rd.fail("animation_data", "an entry is not an object");
        if (!rd.string(an, "name", name, "animation_data", true)) return false;
        auto a = std::find_if(arms.begin(), arms.end(), [&](auto& x) { return x.name == name; });
        if (a == arms.end())
            return rd.fail("animation \"" + name + "\"", "no armature of that name");
        const json* movs = rd.array(an, "mov_data", "animation \"" + name + "\"", true);
        if (!movs) return false;
        for (const json& mj : *movs) {
            MovementDef m;
            if (!readMovement(rd, mj, *a, m)) return false;
            a->movements.push_back(std::move(m));
        }
    }
    return true;
}

// "ui/hero/a.ExportJson" gives "ui/hero". A name without a slash gives "", and readBone then uses
// picture names without a prefix.
std::string folderOf(const std::string& file) {
    const size_t slash = file.rfind('/');
    return slash == std::string::npos ? std::string() : file.substr(0, slash);
}

}  // namespace

float ease(Easing e, float t) {
    // Progress outside 0..1 is held at the ends, so each curve starts at 0 and finishes at 1. Only
    // the input is clamped: back out passes 1 on its way.
    t = std::clamp(t, 0.0f, 1.0f);
    switch (e) {
        case Easing::Linear:
            return t;
        case Easing::SineInOut:
            // Slow at both ends: t = 0.25 gives about 0.146, t = 0.5 gives 0.5.
            return 0.5f - 0.5f * std::cos(kPi * t);
        case Easing::QuadOut:
            // Fast first, then slowing: t = 0.5 gives 0.75, where quad in gives 0.25.
            return 1.0f - (1.0f - t) * (1.0f - t);
        case Easing::QuadIn:
            return t * t;
        case Easing::BackOut: {
            const float u = t - 1.0f;
            // With u running from -1 to 0, the start is 1 - 2.70158 + 1.70158 = 0 and the end is
            // 1. In between it overshoots: t = 0.5 gives about 1.088.
            return 1.0f + (kBackOvershoot + 1.0f) * u * u * u + kBackOvershoot * u * u;
        }
    }
    // Reached only by a value cast to Easing from outside the enumerators, which is treated as
    // linear.
    return t;
}

// A linear search by exact name; -1 when there is no such bone, the same value BoneDef::parent
// uses for a root.
int ArmatureDef::boneIndex(const std::string& bone) const {
    for (size_t i = 0; i < bones.size(); ++i)
        if (bones[i].name == bone) return static_cast<int>(i);
    return -1;
}

// The pointer leads into `movements`, so it holds only while this definition lives and that list
// is unchanged.
const MovementDef* ArmatureDef::movement(const std::string& n) const {
    for (const MovementDef& m : movements)
        if (m.name == n) return &m;
    return nullptr;
}

// --- the registry ------------------------------------------------------------------------

ArmatureData& ArmatureData::shared() {
    // Built on the first call and shared by the whole program until exit.
    static ArmatureData data;
    return data;
}

bool ArmatureData::parse(const std::string& text, const std::string& folder,
                         std::vector<ArmatureDef>& out, std::string& error) {
    // The last argument turns off exceptions: bad syntax gives a discarded value, tested next.
    const json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        error = "not a JSON object";
        return false;
    }
    Reader rd;
    // Filled locally and moved to `out` only when the whole document was read, so a failure leaves
    // the caller's list as it was.
    std::vector<ArmatureDef> arms;
    try {
        if (const json* list = rd.array(doc, "armature_data", "document", true)) {
            for (const json& j : *list) {
                ArmatureDef a;
                // Leaving the loop is enough, because the failed read has set the reader's error
                // and the checks below act on it.
                if (!readArmature(rd, j, folder, a)) break;
                arms.push_back(std::move(a));
            }
        }
        if (rd.error.empty()) readAnimations(rd, doc, arms);
    } catch (const json::exception& e) {  // a backstop: the readers check types first
        rd.fail("document", e.what());
    }
    if (!rd.error.empty()) {
        error = rd.error;
        return false;
    }
    out = std::move(arms);
    return true;
}

bool ArmatureData::load(const std::string& file) {
    Director* d = Director::get();
    // Without a director the asset name serves as the path and no pictures are loaded, but the
    // definitions are still read and registered.
    const std::string path = d ? d->textures().pathOf(file) : file;
    if (files_.count(path)) return true;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ZB_LOGE("animation file \"%s\": missing or unreadable", file.c_str());
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::vector<ArmatureDef> arms;
    std::string error;
    if (!parse(text.str(), folderOf(file), arms, error)) {
        ZB_LOGE("animation file \"%s\": %s", file.c_str(), error.c_str());
        return false;
    }
    // Recorded only after a successful parse, so a file that failed can be tried again; one that
    // succeeded is not read twice.
    files_.insert(path);
    for (ArmatureDef& a : arms) {
        a.file = file;
        // Pictures are read now, so that nothing is read from disk during play.
        if (d)
            for (const BoneDef& b : a.bones)
                for (const std::string& pic : b.pictures)
                    if (!pic.empty()) d->textures().preload(pic);
        // Copied first because the next line moves `a`, and its name with it, into the shared
        // definition. Replacing an entry doesn't disturb holders of the old one: their shared
        // pointers keep it alive.
        const std::string name = a.name;
        armatures_[name] = std::make_shared<const ArmatureDef>(std::move(a));
    }
    return true;
}

// The caller shares ownership, so the definition outlives a later clear() or replacement. Null
// when no armature has that name.
std::shared_ptr<const ArmatureDef> ArmatureData::find(const std::string& armatureName) const {
    auto it = armatures_.find(armatureName);
    return it == armatures_.end() ? nullptr : it->second;
}

void ArmatureData::clear() {
    armatures_.clear();
    // Both must be emptied together: with the paths kept, load() would report success for a file
    // whose armatures are gone.
    files_.clear();
}

}  // namespace zb
