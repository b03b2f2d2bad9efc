// A keyframed clip bound to one skeleton: per-joint translation and rotation keys, interpolated
// linearly (rotations along the shorter arc), and events at clip times.
#pragma once

#include "engine/animation/AnimationEvent.h"
#include "engine/animation/JointPose.h"
#include "engine/animation/Skeleton.h"

#include <nlohmann/json.hpp>

#include <span>
#include <string>
#include <vector>

namespace bm {

struct ClipTrack {
    size_t Joint = 0;
    std::vector<float> Times;             // strictly increasing, inside [0, duration]
    std::vector<float3> Translations;     // empty, or one per time
    std::vector<quaternion> Rotations;    // empty, or one per time
};

struct ClipEvent {
    float Time = 0.0f;  // seconds from the clip's start, inside [0, duration]
    AnimationEvent Event;
};

class AnimationClip {
public:
    // Reads {"name", "duration", "loop", "tracks": [{"joint", "times", "positions"?,
    // "rotations"? (Euler degrees)}], "events": [{"time", "name", "float"?, "int"?, "string"?}]}.
    // Throws AnimationContentError when the file is malformed or names a joint `skeleton` lacks.
    static AnimationClip FromJson(const nlohmann::json& json, const Skeleton& skeleton);

    AnimationClip(std::string name, float duration, bool loop, std::vector<ClipTrack> tracks,
                  std::vector<ClipEvent> events);

    const std::string& Name() const { return name_; }
    float Duration() const { return duration_; }
    bool Loop() const { return loop_; }
    std::span<const ClipTrack> Tracks() const { return tracks_; }
    std::span<const ClipEvent> Events() const { return events_; }

    // Writes the tracked joints of `pose` at normalized time `normalizedTime` (wrapped when the
    // clip loops, clamped to its end otherwise); untracked joints are left as they are.
    void Sample(float normalizedTime, std::span<JointPose> pose) const;

    // Appends the events whose time lies in (from, to] of the state's normalized time, counting
    // every pass of a looping clip; with `includeStart`, an event exactly at `from` counts too.
    void CollectEvents(float from, float to, bool includeStart, std::vector<AnimationEvent>& out) const;

private:
    std::string name_;
    float duration_ = 0.0f;
    bool loop_ = false;
    std::vector<ClipTrack> tracks_;
    std::vector<ClipEvent> events_;
};

}  // namespace bm
