// Humanoid animation content. Angles are Euler degrees (applied z, then x, then y); with Y up and
// +Z forward, a negative x swings a hanging leg forward and a positive x leans the spine forward.
#include "apps/brackmoor-content-tool/HumanoidAnimation.h"

#include "apps/brackmoor-content-tool/JsonText.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace bm::contenttool {
namespace {

using Vec = std::array<double, 3>;
using nlohmann::json;

constexpr double kPi = 3.14159265358979323846;

// Collects one clip's tracks and events as JSON while the builder functions below run, then ToJson
// wraps them up. Clips are brace-initialised as name, duration, loop, so those three fields must
// stay first and in that order. Tracks are appended and not merged: writing the same joint and
// channel twice leaves two tracks in the output.
struct Clip {
    std::string name;
    double duration = 1.0;
    bool loop = false;
    json tracks = json::array();
    json events = json::array();

    // Angles are rounded to two decimals and positions to four, since a hundredth of a unit would
    // show as a jump in a position but not in an angle.
    void Rotations(const std::string& joint, const std::vector<std::pair<double, Vec>>& keys) { Add(joint, "rotations", keys, 2); }
    void Positions(const std::string& joint, const std::vector<std::pair<double, Vec>>& keys) { Add(joint, "positions", keys, 4); }
    // A looping motion sampled at `count` even steps over the clip, the last key closing the cycle.
    void Periodic(const std::string& joint, int count, const std::function<Vec(double)>& rotationAt) {
        std::vector<std::pair<double, Vec>> keys;
        for (int i = 0; i <= count; ++i) {
            const double phase = static_cast<double>(i) / count;
            keys.emplace_back(phase * duration, rotationAt(phase));
        }
        Rotations(joint, keys);
    }
    // Same sampling as Periodic, but the keys go to the position channel.
    void PeriodicPosition(const std::string& joint, int count, const std::function<Vec(double)>& positionAt) {
        std::vector<std::pair<double, Vec>> keys;
        for (int i = 0; i <= count; ++i) {
            const double phase = static_cast<double>(i) / count;
            keys.emplace_back(phase * duration, positionAt(phase));
        }
        Positions(joint, keys);
    }
    // The time is measured from the clip's start in the same unit as duration, not as a phase, so
    // callers scale it themselves.
    void Event(double time, const std::string& eventName, int intParameter) {
        events.push_back({{"time", Round(time, 4)}, {"name", eventName}, {"int", intParameter}});
    }
    json ToJson() const {
        json j = {{"name", name}, {"duration", Round(duration, 4)}, {"loop", loop}, {"tracks", tracks}};
        // Clips without events leave the key out instead of writing an empty list.
        if (!events.empty()) j["events"] = events;
        return j;
    }

private:
    // The channel name becomes the JSON key next to the joint and times. A track carries one
    // channel, so a joint that both turns and moves, such as Hips in Death, gets two tracks.
    void Add(const std::string& joint, const char* channel, const std::vector<std::pair<double, Vec>>& keys, int digits) {
        json times = json::array();
        json values = json::array();
        for (const auto& [t, v] : keys) {
            times.push_back(Round(t, 4));
            values.push_back({Round(v[0], digits), Round(v[1], digits), Round(v[2], digits)});
        }
        tracks.push_back({{"joint", joint}, {"times", times}, {channel, values}});
    }
};

// Phase and offset are in whole cycles: the wave peaks at phase 0.25, an offset of 0.25 turns it
// into a cosine, and 0.5 flips its sign.
double Wave(double phase, double offset = 0.0) {
    return std::sin(2.0 * kPi * (phase + offset));
}

// Applied about z as +70 on the left and -70 on the right, because the arms point along -x and +x
// in the T-pose.
constexpr double kArmDown = 70.0;  // degrees from the T-pose toward the sides
// Shared by the skeleton's rest pose and the clips' hip positions; if they differed, the body
// would shift when a clip starts. The leg offsets below it add up to 0.98, which puts the toes at
// 0.02.
constexpr double kHipsHeight = 1.0;

// Joint positions are offsets from the parent, and each parent is listed before its children. The
// clips, sockets, IK entries and layer mask refer to joints by these names, so a rename has to be
// made in all of them.
json Skeleton() {
    const auto joint = [](const char* name, const char* parent, Vec p) {
        json j = {{"name", name}, {"position", {p[0], p[1], p[2]}}};
        // The root is marked by an explicit null parent, so the key is present on each joint.
        j["parent"] = parent ? json(parent) : json(nullptr);
        return j;
    };
    json joints = json::array({
        joint("Hips", nullptr, {0, kHipsHeight, 0}),
        joint("Spine", "Hips", {0, 0.12, 0}),
        joint("Chest", "Spine", {0, 0.18, 0}),
        joint("Neck", "Chest", {0, 0.22, 0}),
        joint("Head", "Neck", {0, 0.1, 0}),
        joint("LeftShoulder", "Chest", {-0.08, 0.18, 0}),
        joint("LeftUpperArm", "LeftShoulder", {-0.1, 0, 0}),
        joint("LeftLowerArm", "LeftUpperArm", {-0.28, 0, 0}),
        joint("LeftHand", "LeftLowerArm", {-0.25, 0, 0}),
        joint("RightShoulder", "Chest", {0.08, 0.18, 0}),
        joint("RightUpperArm", "RightShoulder", {0.1, 0, 0}),
        joint("RightLowerArm", "RightUpperArm", {0.28, 0, 0}),
        joint("RightHand", "RightLowerArm", {0.25, 0, 0}),
        joint("LeftUpperLeg", "Hips", {-0.1, -0.05, 0}),
        joint("LeftLowerLeg", "LeftUpperLeg", {0, -0.45, 0}),
        joint("LeftFoot", "LeftLowerLeg", {0, -0.42, 0}),
        joint("LeftToes", "LeftFoot", {0, -0.06, 0.12}),
        joint("RightUpperLeg", "Hips", {0.1, -0.05, 0}),
        joint("RightLowerLeg", "RightUpperLeg", {0, -0.45, 0}),
        joint("RightFoot", "RightLowerLeg", {0, -0.42, 0}),
        joint("RightToes", "RightFoot", {0, -0.06, 0.12}),
    });
    // Each two-bone chain names three consecutive arm joints from shoulder side to hand. HipsAimIK
    // acts on the Spine joint. Both aim axes are +Z, the model's forward direction.
    return {
        {"joints", joints},
        {"sockets", json::array({
            {{"name", "RightHandWeapon"}, {"joint", "RightHand"}, {"position", {0.08, 0, 0.02}}},
            {{"name", "LeftHandGrip"}, {"joint", "LeftHand"}, {"position", {-0.08, 0, 0.02}}},
            {{"name", "HeadTop"}, {"joint", "Head"}, {"position", {0, 0.12, 0}}},
        })},
        {"twoBoneIK", json::array({
            {{"name", "RightHandTwoBoneIK"}, {"root", "RightUpperArm"}, {"mid", "RightLowerArm"}, {"tip", "RightHand"}},
            {{"name", "LeftHandTwoBoneIK"}, {"root", "LeftUpperArm"}, {"mid", "LeftLowerArm"}, {"tip", "LeftHand"}},
        })},
        {"aimIK", json::array({
            {{"name", "HipsAimIK"}, {"joint", "Spine"}, {"axis", {0, 0, 1}}},
            {{"name", "RightHandAimIK"}, {"joint", "RightHand"}, {"axis", {0, 0, 1}}},
        })},
    };
}

// Hangs the arms at the sides and swings them in opposition. At phase 0.25 with a swing of 25, the
// left arm is at x = +25, which is backward, while Locomotion has the left thigh forward. It
// writes both upper arm rotation tracks, so a clip that calls it shouldn't add its own.
void ArmsDown(Clip& c, double swing = 0.0) {
    c.Periodic("LeftUpperArm", 8, [swing](double p) { return Vec{swing * Wave(p), 0, kArmDown}; });
    c.Periodic("RightUpperArm", 8, [swing](double p) { return Vec{-swing * Wave(p), 0, -kArmDown}; });
}

// The settings for one walk or run cycle. GenerateHumanoidAnimation fills them by position, so
// reordering or inserting a field silently changes the gaits there.
struct Gait {
    double duration = 0.7;
    double swingForward = 30.0;  // thigh swing about x; negative walks backward
    double swingSide = 0.0;      // thigh swing about z for side steps
    // Peak bend added on top of the crouch bend while the leg swings through.
    double knee = 35.0;
    // How far the hips sink at the lowest point of a step.
    double bob = 0.04;
    double arms = 25.0;
    // Scales the hip drop, thigh lift, knee bend and spine lean together.
    double crouch = 0.0;  // 0 standing, 1 crouched
};

// Footfalls: left at a quarter of the cycle (left thigh furthest forward), right at three quarters.
Clip Locomotion(const std::string& name, const Gait& g) {
    Clip c{name, g.duration, true};
    // At full crouch the thigh tilts 60 degrees forward and the shin ends up 40 degrees back. The
    // leg's height shrinks from 0.87 to about 0.55, close to the 0.35 hip drop, so the feet stay
    // near the ground. Change these three numbers together.
    const double drop = 0.35 * g.crouch;
    const double thighBase = -60.0 * g.crouch;
    const double kneeBase = 100.0 * g.crouch;
    // The cosine runs twice per cycle, once per step. With a bob of 0.04 and no crouch, the hips
    // are at 0.96 at phases 0 and 0.5 and at 1.0 at the footfalls.
    c.PeriodicPosition("Hips", 8, [&](double p) {
        return Vec{0, kHipsHeight - drop - g.bob * (0.5 + 0.5 * std::cos(4.0 * kPi * p)), 0};
    });
    // A gait with a positive forward swing leans 4 degrees further. CrouchWalk gets 15 + 4 = 19
    // and RunBackward gets 0.
    c.Periodic("Spine", 4, [&](double) { return Vec{15.0 * g.crouch + 4.0 * (g.swingForward > 0), 0, 0}; });
    for (const int side : {0, 1}) {
        // The right leg runs half a cycle behind, so the two thighs mirror each other.
        const double offset = side == 0 ? 0.0 : 0.5;
        const std::string prefix = side == 0 ? "Left" : "Right";
        c.Periodic(prefix + "UpperLeg", 8, [&](double p) {
            return Vec{thighBase - g.swingForward * Wave(p, offset), 0, g.swingSide * Wave(p, offset)};
        });
        c.Periodic(prefix + "LowerLeg", 8, [&](double p) {
            // The bend peaks as the thigh passes the middle of its swing, at phase 0 for the left
            // leg, and is back at the base by phase 0.25. The max with zero keeps the knee from
            // bending the wrong way in the other half.
            return Vec{kneeBase + g.knee * std::max(0.0, Wave(p, offset + 0.25)), 0, 0};
        });
    }
    ArmsDown(c, g.arms);
    // The integer tells the feet apart: 1 is left, 2 is right. Times scale with the duration, so
    // Sprint's land at 0.1375 and 0.4125.
    c.Event(0.25 * g.duration, "OnFootstep", 1);
    c.Event(0.75 * g.duration, "OnFootstep", 2);
    return c;
}

// Uses the same crouch numbers as Locomotion, so CrouchIdle and CrouchWalk share a base pose, with
// hips at 0.65, and blend without a jump in height.
Clip Idle(const std::string& name, double crouch) {
    Clip c{name, 2.0, true};
    // A single key holds the joint still for the whole clip.
    c.Positions("Hips", {{0, {0, kHipsHeight - 0.35 * crouch, 0}}});
    c.Periodic("Chest", 8, [](double p) { return Vec{2.0 * Wave(p), 0, 0}; });
    c.Rotations("Spine", {{0, {15.0 * crouch, 0, 0}}});
    for (const char* leg : {"LeftUpperLeg", "RightUpperLeg"}) c.Rotations(leg, {{0, {-60.0 * crouch, 0, 0}}});
    for (const char* leg : {"LeftLowerLeg", "RightLowerLeg"}) c.Rotations(leg, {{0, {100.0 * crouch, 0, 0}}});
    ArmsDown(c);
    return c;
}

// The upper body holding the weapon forward: right arm along the aim, left hand on the grip.
void HoldWeapon(Clip& c, double leftArmOffset = 0.0) {
    c.Rotations("RightUpperArm", {{0, {0, -70, -20}}});
    c.Rotations("RightLowerArm", {{0, {0, -20, 0}}});
    if (leftArmOffset == 0.0) {
        c.Rotations("LeftUpperArm", {{0, {0, 60, 20}}});
        c.Rotations("LeftLowerArm", {{0, {0, 40, 0}}});
    }
}

// The resting pose of the Upper Body layer: the weapon hold with a one-degree sway of the chest.
// Four steps are enough because they land exactly on the sine's zeros and peaks.
Clip Aim() {
    Clip c{"Aim", 1.0, true};
    HoldWeapon(c);
    c.Periodic("Chest", 4, [](double p) { return Vec{1.0 * Wave(p), 0, 0}; });
    return c;
}

// The lean is written to Spine, which the Upper Body mask names. CrouchReload therefore passes 15,
// the same lean the crouch poses give the spine, to stay bent while reloading.
Clip Reload(const std::string& name, double lean) {
    Clip c{name, 1.6, true};
    HoldWeapon(c, 1.0);
    // The left hand drops to the belt for a magazine and comes back to the grip.
    c.Rotations("LeftUpperArm", {{0, {0, 60, 20}}, {0.4, {20, 10, 60}}, {0.9, {10, 30, 40}}, {1.3, {0, 60, 20}}, {1.6, {0, 60, 20}}});
    c.Rotations("LeftLowerArm", {{0, {0, 40, 0}}, {0.4, {0, 10, 0}}, {0.9, {0, 50, 0}}, {1.6, {0, 40, 0}}});
    c.Rotations("Head", {{0, {0, 0, 0}}, {0.5, {12, 0, 0}}, {1.2, {12, 0, 0}}, {1.6, {0, 0, 0}}});
    c.Rotations("Spine", {{0, {lean, 0, 0}}});
    return c;
}

// The hips have no track, so the clip holds no height change. It ends with arms at 40 and thighs
// at -20 and -15, close to where Fall begins, which keeps that blend small.
Clip Jump() {
    Clip c{"Jump", 0.5, false};
    c.Rotations("LeftUpperLeg", {{0, {0, 0, 0}}, {0.25, {-45, 0, 0}}, {0.5, {-20, 0, 0}}});
    c.Rotations("RightUpperLeg", {{0, {0, 0, 0}}, {0.25, {-35, 0, 0}}, {0.5, {-15, 0, 0}}});
    c.Rotations("LeftLowerLeg", {{0, {20, 0, 0}}, {0.25, {80, 0, 0}}, {0.5, {40, 0, 0}}});
    c.Rotations("RightLowerLeg", {{0, {20, 0, 0}}, {0.25, {70, 0, 0}}, {0.5, {35, 0, 0}}});
    c.Rotations("LeftUpperArm", {{0, {0, 0, kArmDown}}, {0.25, {0, 0, 30}}, {0.5, {0, 0, 40}}});
    c.Rotations("RightUpperArm", {{0, {0, 0, -kArmDown}}, {0.25, {0, 0, -30}}, {0.5, {0, 0, -40}}});
    return c;
}

// Left and right use mirrored or opposed waves around a fixed pose, so the loop reads as balancing
// for as long as the fall lasts.
Clip Fall() {
    Clip c{"Fall", 0.8, true};
    c.Periodic("LeftUpperArm", 4, [](double p) { return Vec{0, 0, 40 + 6 * Wave(p)}; });
    c.Periodic("RightUpperArm", 4, [](double p) { return Vec{0, 0, -40 - 6 * Wave(p)}; });
    c.Periodic("LeftUpperLeg", 4, [](double p) { return Vec{-20 + 5 * Wave(p), 0, 0}; });
    c.Periodic("RightUpperLeg", 4, [](double p) { return Vec{-10 - 5 * Wave(p), 0, 0}; });
    c.Rotations("LeftLowerLeg", {{0, {30, 0, 0}}});
    c.Rotations("RightLowerLeg", {{0, {25, 0, 0}}});
    return c;
}

// The hips dip by 0.15 at time 0.1 while the thighs lift 40 degrees and the knees bend 70. That
// shortens the leg by about 0.16, so the feet stay near the ground.
Clip Land() {
    Clip c{"Land", 0.3, false};
    c.Positions("Hips", {{0, {0, kHipsHeight, 0}}, {0.1, {0, kHipsHeight - 0.15, 0}}, {0.3, {0, kHipsHeight, 0}}});
    for (const char* leg : {"LeftUpperLeg", "RightUpperLeg"}) c.Rotations(leg, {{0, {0, 0, 0}}, {0.1, {-40, 0, 0}}, {0.3, {0, 0, 0}}});
    for (const char* leg : {"LeftLowerLeg", "RightLowerLeg"}) c.Rotations(leg, {{0, {0, 0, 0}}, {0.1, {70, 0, 0}}, {0.3, {0, 0, 0}}});
    ArmsDown(c);
    c.Event(0.0, "OnLand", 3);
    return c;
}

// The index reads the duration table unchecked and must be from 0 to kDanceCount - 1. If
// kDanceCount grows, add a duration as well: missing entries are filled with 0, which would give a
// clip of no length.
Clip Dance(int index) {
    static constexpr double kDurations[kDanceCount] = {3.0, 3.5, 4.0, 2.5};
    Clip c{"Dance" + std::to_string(index), kDurations[index], true};
    switch (index) {
        case 0:  // side sway with waving arms
            // Whole multiples of the phase inside Wave make the last key equal the first, so the
            // loop closes.
            c.PeriodicPosition("Hips", 12, [](double p) { return Vec{0.08 * Wave(2 * p), kHipsHeight, 0}; });
            c.Periodic("LeftUpperArm", 12, [](double p) { return Vec{0, 0, 20 + 40 * Wave(2 * p)}; });
            // The same sign on both arms makes one rise while the other sinks. The next dance uses
            // opposite signs, so its arms rise together.
            c.Periodic("RightUpperArm", 12, [](double p) { return Vec{0, 0, -20 + 40 * Wave(2 * p)}; });
            break;
        case 1:  // arms pumping overhead, knees bouncing
            c.Periodic("LeftUpperArm", 12, [](double p) { return Vec{0, 0, 5 - 65 * Wave(3 * p)}; });
            c.Periodic("RightUpperArm", 12, [](double p) { return Vec{0, 0, -5 + 65 * Wave(3 * p)}; });
            c.Periodic("LeftLowerLeg", 12, [](double p) { return Vec{20 + 20 * Wave(6 * p), 0, 0}; });
            c.Periodic("RightLowerLeg", 12, [](double p) { return Vec{20 + 20 * Wave(6 * p), 0, 0}; });
            break;
        case 2:  // a full turn on the spot
            // Eight steps put the keys 45 degrees apart, which leaves no doubt about the turning
            // direction. Keys at just 0 and 360 would be the same orientation and show no turn.
            c.Periodic("Hips", 8, [](double p) { return Vec{0, 360.0 * p, 0}; });
            ArmsDown(c, 30.0);
            break;
        default:  // head bob and chest pops
            c.Periodic("Head", 12, [](double p) { return Vec{15 * Wave(4 * p), 0, 0}; });
            c.Periodic("Chest", 12, [](double p) { return Vec{8 * Wave(4 * p), 10 * Wave(2 * p), 0}; });
            ArmsDown(c, 20.0);
            break;
    }
    c.Event(c.duration, "OnAnimationComplete", 0);
    return c;
}

// Runs from 2.0 for index 0 up by 0.1 each, so index 5 lasts 2.5.
double FinisherDuration(int index) {
    return 2.0 + 0.1 * index;
}

// Attacker and victim of one finisher share a duration and hit timing, so they stay in step.
Clip FinisherAttacker(int index) {
    const double d = FinisherDuration(index);
    // The zero padding must match IndexedTree with twoDigits set, which builds the same names for
    // the controller.
    Clip c{"FinisherAttacker" + std::string(index < 10 ? "0" : "") + std::to_string(index), d, false};
    // Higher indices twist harder, from 10 degrees at index 0 to 22 at index 4. The spine winds up
    // one way by 0.25 of the clip and strikes the other way at 0.4.
    const double twist = 10.0 + 3.0 * index;
    c.Rotations("Spine", {{0, {0, 0, 0}}, {0.25 * d, {0, twist, 0}}, {0.4 * d, {5, -twist, 0}}, {0.7 * d, {0, 0, 0}}, {d, {0, 0, 0}}});
    c.Rotations("RightUpperArm", {{0, {0, 0, -kArmDown}}, {0.25 * d, {-30, 40, -20}}, {0.4 * d, {0, -80, -10}}, {0.7 * d, {0, -60, -30}}, {d, {0, 0, -kArmDown}}});
    c.Rotations("RightLowerArm", {{0, {0, 0, 0}}, {0.25 * d, {0, -90, 0}}, {0.4 * d, {0, -5, 0}}, {d, {0, 0, 0}}});
    // Variety comes from the index: odd ones add a left arm strike at 0.6, and multiples of three
    // add a kick at 0.62. Index 3 has both, index 2 has neither.
    if (index % 2 == 1) {
        c.Rotations("LeftUpperArm", {{0, {0, 0, kArmDown}}, {0.5 * d, {0, 30, 20}}, {0.6 * d, {0, 80, 10}}, {d, {0, 0, kArmDown}}});
    }
    if (index % 3 == 0) {
        c.Rotations("RightUpperLeg", {{0, {0, 0, 0}}, {0.55 * d, {0, 0, 0}}, {0.62 * d, {-80, 0, 0}}, {0.75 * d, {0, 0, 0}}, {d, {0, 0, 0}}});
    }
    return c;
}

Clip FinisherVictim(int index) {
    const double d = FinisherDuration(index);
    Clip c{"FinisherVictim" + std::string(index < 10 ? "0" : "") + std::to_string(index), d, false};
    const double recoil = 15.0 + 2.0 * index;
    // Used as a negative x, so the spine bends backward. It starts at 0.4 of the clip, when the
    // attacker's blow lands, and peaks at 0.45.
    c.Rotations("Spine", {{0, {0, 0, 0}}, {0.4 * d, {0, 0, 0}}, {0.45 * d, {-recoil, 10, 0}}, {0.65 * d, {-5, 0, 0}}, {d, {0, 0, 0}}});
    // From 0.7 of the clip the body tips onto its back. The position track must lower the hips to
    // 0.15 over the same span, or the body would lie in the air at standing height.
    c.Rotations("Hips", {{0, {0, 0, 0}}, {0.7 * d, {0, 0, 0}}, {d, {-85, 0, 0}}});
    c.Positions("Hips", {{0, {0, kHipsHeight, 0}}, {0.7 * d, {0, kHipsHeight, -0.05}}, {d, {0, 0.15, -0.3}}});
    ArmsDown(c);
    return c;
}

// The arm and spine wind up by 0.3 and swing through by 0.6, then return to rest. The completion
// event sits at the clip's very end, so a change of duration has to be made there too.
Clip HookAttack() {
    Clip c{"HookAttack", 1.2, false};
    c.Rotations("RightUpperArm", {{0, {0, 0, -kArmDown}}, {0.3, {0, 60, -10}}, {0.6, {0, -60, -10}}, {1.2, {0, 0, -kArmDown}}});
    c.Rotations("RightLowerArm", {{0, {0, 0, 0}}, {0.3, {0, -80, 0}}, {0.6, {0, -30, 0}}, {1.2, {0, 0, 0}}});
    c.Rotations("Spine", {{0, {0, 0, 0}}, {0.3, {0, 25, 0}}, {0.6, {0, -30, 0}}, {1.2, {0, 0, 0}}});
    c.Event(0.0, "OnHookAttackStarted", 0);
    c.Event(1.2, "OnHookAttackComplete", 0);
    return c;
}

// Falls forward, the opposite way to FinisherVictim, with the hips turning to 85 degrees and
// dropping to 0.15. It doesn't loop and ends lying down.
Clip Death() {
    Clip c{"Death", 1.5, false};
    c.Rotations("Hips", {{0, {0, 0, 0}}, {0.3, {10, 0, 0}}, {1.2, {82, 0, 0}}, {1.5, {85, 0, 0}}});
    c.Positions("Hips", {{0, {0, kHipsHeight, 0}}, {0.3, {0, kHipsHeight - 0.1, 0.05}}, {1.2, {0, 0.15, 0.4}}, {1.5, {0, 0.15, 0.42}}});
    c.Rotations("LeftLowerLeg", {{0, {0, 0, 0}}, {0.4, {60, 0, 0}}, {1.5, {10, 0, 0}}});
    c.Rotations("RightLowerLeg", {{0, {0, 0, 0}}, {0.4, {50, 0, 0}}, {1.5, {5, 0, 0}}});
    ArmsDown(c);
    return c;
}

// ---- controller ----

json Parameter(const char* name, const char* type, json defaultValue = nullptr) {
    json p = {{"name", name}, {"type", type}};
    // Null stands for no default, so false or 0 can still be given as a real one.
    if (!defaultValue.is_null()) p["default"] = defaultValue;
    return p;
}

json Cond(const char* parameter, const char* mode, double threshold = 0.0) {
    json c = {{"parameter", parameter}, {"mode", mode}};
    // If and IfNot test a bool and need no threshold. The comparison goes through std::string
    // because comparing two char pointers would compare addresses.
    if (mode != std::string("If") && mode != std::string("IfNot")) c["threshold"] = threshold;
    return c;
}

// A negative exit time means none, and the key is then left out. An empty conditions array leaves
// the exit time as the sole trigger.
json Transition(const char* from, const char* to, double duration, json conditions, double exitTime = -1.0) {
    json t = {{"from", from}, {"to", to}, {"duration", duration}, {"conditions", std::move(conditions)}};
    if (exitTime >= 0.0) t["exitTime"] = exitTime;
    return t;
}

// Builds a 1D tree whose thresholds are the clip indices, so setting the parameter to 3 picks
// Dance3 or FinisherVictim03. Padding has to follow the way the clips were named.
json IndexedTree(const char* parameter, const std::string& prefix, int count, bool twoDigits) {
    json children = json::array();
    for (int i = 0; i < count; ++i) {
        const std::string n = (twoDigits && i < 10 ? "0" : "") + std::to_string(i);
        children.push_back({{"threshold", i}, {"clip", prefix + n}});
    }
    return {{"blendTree", "1D"}, {"parameter", parameter}, {"children", children}};
}

// Builds the state machine as a base layer for the whole body and an upper layer for aiming and
// reloading. States, parameters and clips are tied together by name alone, so an odd spelling such
// as IsAttecking must be changed in each place or not at all.
json Controller() {
    // Game code writes these by position; the order and types are part of the contract.
    const json parameters = json::array({
        Parameter("Speed", "float"), Parameter("Jump", "bool"), Parameter("Grounded", "bool", true),
        Parameter("Crouch", "bool"), Parameter("InputX", "float"), Parameter("InputY", "float"),
        Parameter("IsIdle", "bool", true), Parameter("IsAiming", "bool"), Parameter("MotionSpeed", "float", 1.0),
        Parameter("IsShooting", "bool"), Parameter("Sprint", "bool"), Parameter("IsDancing", "bool"),
        Parameter("DanceIndex", "float", -1.0), Parameter("IsAttecking", "bool"), Parameter("IsVictim", "bool"),
        Parameter("FinisherIndex", "float"), Parameter("IsDead", "bool"), Parameter("CombinedStates", "int"),
        Parameter("HookAttack", "bool"),
    });
    // Speed 0 is idle, 1 the directional run and 2 the sprint, with values in between blending
    // neighbours. The inner tree has Idle at its centre, so there is a pose even when both inputs
    // are zero.
    const json run = {
        {"blendTree", "1D"}, {"parameter", "Speed"}, {"children", json::array({
            {{"threshold", 0}, {"clip", "Idle"}},
            {{"threshold", 1}, {"blendTree", "2D"}, {"parameters", {"InputX", "InputY"}}, {"children", json::array({
                {{"position", {0, 0}}, {"clip", "Idle"}},
                {{"position", {0, 1}}, {"clip", "RunForward"}},
                {{"position", {0, -1}}, {"clip", "RunBackward"}},
                {{"position", {-1, 0}}, {"clip", "RunLeft"}},
                {{"position", {1, 0}}, {"clip", "RunRight"}},
            })}},
            {{"threshold", 2}, {"clip", "Sprint"}},
        })},
    };
    const json crouch = {{"blendTree", "1D"}, {"parameter", "Speed"}, {"children", json::array({
        {{"threshold", 0}, {"clip", "CrouchIdle"}}, {{"threshold", 0.5}, {"clip", "CrouchWalk"}}})}};
    const json states = json::array({
        {{"name", "Run Blend Tree"}, {"motion", run}, {"speedParameter", "MotionSpeed"}},
        {{"name", "Sprint"}, {"motion", {{"clip", "Sprint"}}}, {"speedParameter", "MotionSpeed"}},
        {{"name", "Crouch Blend Tree"}, {"motion", crouch}},
        {{"name", "Jump"}, {"motion", {{"clip", "Jump"}}}},
        {{"name", "Fall"}, {"motion", {{"clip", "Fall"}}}},
        {{"name", "Land"}, {"motion", {{"clip", "Land"}}}},
        {{"name", "Dance Blend Tree State"}, {"motion", IndexedTree("DanceIndex", "Dance", kDanceCount, false)}},
        {{"name", "Victim Blend Tree"}, {"motion", IndexedTree("FinisherIndex", "FinisherVictim", kFinisherCount, true)}},
        {{"name", "Attecker Blend Tree"}, {"motion", IndexedTree("FinisherIndex", "FinisherAttacker", kFinisherCount, true)}},
        {{"name", "Hook_Attack"}, {"motion", {{"clip", "HookAttack"}}}},
        {{"name", "Death"}, {"motion", {{"clip", "Death"}}}},
    });
    const char* run0 = "Run Blend Tree";
    // The Any transitions to the finisher and hook states also require IsDead to be off, so a dead
    // character isn't pulled out of Death by a flag that is still set.
    json transitions = json::array({
        Transition("Any", "Death", 0.1, {Cond("IsDead", "If")}),
        Transition("Any", "Victim Blend Tree", 0.1, {Cond("IsVictim", "If"), Cond("IsDead", "IfNot")}),
        Transition("Any", "Attecker Blend Tree", 0.1, {Cond("IsAttecking", "If"), Cond("IsDead", "IfNot")}),
        Transition("Any", "Hook_Attack", 0.1, {Cond("HookAttack", "If"), Cond("IsDead", "IfNot")}),
        Transition("Death", run0, 0.1, {Cond("IsDead", "IfNot")}),
        Transition("Victim Blend Tree", run0, 0.2, {Cond("IsVictim", "IfNot")}, 1.0),
        Transition("Attecker Blend Tree", run0, 0.2, {Cond("IsAttecking", "IfNot")}, 1.0),
        Transition("Hook_Attack", run0, 0.15, json::array(), 1.0),
        Transition(run0, "Dance Blend Tree State", 0.2, {Cond("IsDancing", "If")}),
        Transition("Dance Blend Tree State", run0, 0.2, {Cond("IsDancing", "IfNot")}),
    });
    // The three ground states share the same ways into the air. Dancing has no such exits and
    // returns to the run tree first.
    for (const char* ground : {run0, "Sprint", "Crouch Blend Tree"}) {
        transitions.push_back(Transition(ground, "Jump", 0.1, {Cond("Jump", "If")}));
        transitions.push_back(Transition(ground, "Fall", 0.2, {Cond("Grounded", "IfNot")}));
    }
    // Jump to Land carries an exit time of 0.5 because Grounded may still be true at take-off,
    // which would otherwise end the jump at once. A jump that hasn't landed goes on to Fall at
    // 0.9.
    for (const json& t : {
             Transition(run0, "Sprint", 0.15, {Cond("Sprint", "If")}),
             Transition("Sprint", run0, 0.15, {Cond("Sprint", "IfNot")}),
             Transition(run0, "Crouch Blend Tree", 0.2, {Cond("Crouch", "If")}),
             Transition("Crouch Blend Tree", run0, 0.2, {Cond("Crouch", "IfNot")}),
             Transition("Jump", "Land", 0.05, {Cond("Grounded", "If")}, 0.5),
             Transition("Jump", "Fall", 0.2, json::array(), 0.9),
             Transition("Fall", "Land", 0.05, {Cond("Grounded", "If")}),
             Transition("Land", run0, 0.15, json::array(), 0.8),
         }) {
        transitions.push_back(t);
    }
    const json upperStates = json::array({
        {{"name", "Aim"}, {"motion", {{"clip", "Aim"}}}},
        {{"name", "Reload"}, {"motion", {{"clip", "Reload"}}}},
        {{"name", "Crouch Reload"}, {"motion", {{"clip", "CrouchReload"}}}},
    });
    // With CombinedStates at 5 and Crouch on, both transitions out of Aim match. The narrower one
    // is listed first so that a first-match search picks Crouch Reload. Any value other than 5
    // leads back to Aim.
    const json upperTransitions = json::array({
        Transition("Aim", "Crouch Reload", 0.1, {Cond("CombinedStates", "Equals", 5), Cond("Crouch", "If")}),
        Transition("Aim", "Reload", 0.1, {Cond("CombinedStates", "Equals", 5)}),
        Transition("Reload", "Aim", 0.15, {Cond("CombinedStates", "NotEqual", 5)}),
        Transition("Crouch Reload", "Aim", 0.15, {Cond("CombinedStates", "NotEqual", 5)}),
        Transition("Reload", "Crouch Reload", 0.1, {Cond("Crouch", "If")}),
        Transition("Crouch Reload", "Reload", 0.1, {Cond("Crouch", "IfNot")}),
    });
    // The skeleton name matches the Humanoid.json file written below, and each layer's default
    // state must be one of its own states.
    return {
        {"name", "Character"},
        {"skeleton", "Humanoid"},
        {"parameters", parameters},
        {"layers", json::array({
            {{"name", "Base Layer"}, {"defaultState", run0}, {"states", states}, {"transitions", transitions}},
            {{"name", "Upper Body"}, {"weight", 1.0}, {"mask", {"Spine"}}, {"defaultState", "Aim"},
             {"states", upperStates}, {"transitions", upperTransitions}},
        })},
    };
}

}  // namespace

// Builds the clips in memory, then writes the skeleton, the controller and one file per clip into
// the map.
GeneratedFiles GenerateHumanoidAnimation() {
    std::vector<Clip> clips;
    clips.push_back(Idle("Idle", 0.0));
    clips.push_back(Idle("CrouchIdle", 1.0));
    clips.push_back(Locomotion("RunForward", Gait{}));
    // The values follow Gait's field order: duration, forward swing, side swing, knee, bob, arms,
    // crouch. The negative forward swing reverses the thighs.
    clips.push_back(Locomotion("RunBackward", Gait{0.75, -25.0, 0.0, 30.0, 0.03, 20.0, 0.0}));
    clips.push_back(Locomotion("RunLeft", Gait{0.7, 5.0, 20.0, 25.0, 0.03, 15.0, 0.0}));
    // Same as RunLeft with the side swing's sign flipped.
    clips.push_back(Locomotion("RunRight", Gait{0.7, 5.0, -20.0, 25.0, 0.03, 15.0, 0.0}));
    clips.push_back(Locomotion("Sprint", Gait{0.55, 45.0, 0.0, 60.0, 0.06, 40.0, 0.0}));
    clips.push_back(Locomotion("CrouchWalk", Gait{0.9, 20.0, 0.0, 20.0, 0.02, 10.0, 1.0}));
    clips.push_back(Jump());
    clips.push_back(Fall());
    clips.push_back(Land());
    clips.push_back(Aim());
    clips.push_back(Reload("Reload", 0.0));
    clips.push_back(Reload("CrouchReload", 15.0));
    // These loops use the same counts as the controller's indexed trees, so each clip a tree names
    // is also generated.
    for (int i = 0; i < kDanceCount; ++i) clips.push_back(Dance(i));
    for (int i = 0; i < kFinisherCount; ++i) {
        clips.push_back(FinisherAttacker(i));
        clips.push_back(FinisherVictim(i));
    }
    clips.push_back(HookAttack());
    clips.push_back(Death());

    GeneratedFiles files;
    files["animation/skeletons/Humanoid.json"] = ToJsonText(Skeleton());
    files["animation/controllers/Character.json"] = ToJsonText(Controller());
    // The clip name becomes the file name, so names must be unique: a repeated one would replace
    // the earlier clip in the map without any message.
    for (const Clip& c : clips) files["animation/clips/" + c.name + ".json"] = ToJsonText(c.ToJson());
    return files;
}

}  // namespace bm::contenttool
