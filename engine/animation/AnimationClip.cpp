// Clip reading, sampling and event collection.
#include "engine/animation/AnimationClip.h"

#include "engine/animation/AnimationContentError.h"
#include "engine/animation/AnimationHash.h"
#include "engine/animation/AnimationJson.h"

#include <algorithm>
#include <cmath>

namespace bm {
namespace {

// Passes of a looping clip counted within one evaluation: a frame hitch can span many passes,
// and replaying every footstep of them at once helps no one.
constexpr int kMaxPassesPerEvaluation = 4;

// Index i of the key segment [i, i + 1] holding `time`, and the fraction along it.
std::pair<size_t, float> Locate(const std::vector<float>& times, float time) {
    // Before the first key, or with a single key, the first key holds.
    if (times.size() < 2 || time <= times.front()) return {0, 0.0f};
    // From the last key on, the index is that key itself, with no segment after it; Sample limits
    // the next index to match.
    if (time >= times.back()) return {times.size() - 1, 0.0f};
    // Finds the first key later than `time`; the one before it starts the segment. With keys at 0,
    // 0.5 and 1, time 0.75 gives segment 1 and fraction 0.5. The division is by more than 0
    // because the constructor demands increasing times.
    const auto upper = std::upper_bound(times.begin(), times.end(), time);
    const size_t i = static_cast<size_t>(upper - times.begin()) - 1;
    return {i, (time - times[i]) / (times[i + 1] - times[i])};
}

}  // namespace

// Checks here what Sample and CollectEvents later take for granted, so neither has to check again
// for each frame.
AnimationClip::AnimationClip(std::string name, float duration, bool loop, std::vector<ClipTrack> tracks,
                             std::vector<ClipEvent> events)
    : name_(std::move(name)), duration_(duration), loop_(loop), tracks_(std::move(tracks)), events_(std::move(events)) {
    // Written as a negation so that NaN is refused as well.
    if (!(duration_ > 0.0f)) throw AnimationContentError("clip " + name_ + ": duration must be above 0");
    for (const ClipTrack& track : tracks_) {
        if (track.Times.empty()) throw AnimationContentError("clip " + name_ + ": a track has no keys");
        // An empty list is allowed and means the track leaves that part of the joint alone.
        if (!track.Translations.empty() && track.Translations.size() != track.Times.size()) {
            throw AnimationContentError("clip " + name_ + ": positions and times differ in count");
        }
        if (!track.Rotations.empty() && track.Rotations.size() != track.Times.size()) {
            throw AnimationContentError("clip " + name_ + ": rotations and times differ in count");
        }
        for (size_t i = 0; i < track.Times.size(); ++i) {
            if (track.Times[i] < 0.0f || track.Times[i] > duration_ || (i > 0 && track.Times[i] <= track.Times[i - 1])) {
                throw AnimationContentError("clip " + name_ + ": key times must increase inside the clip");
            }
        }
    }
    for (const ClipEvent& e : events_) {
        if (e.Time < 0.0f || e.Time > duration_) throw AnimationContentError("clip " + name_ + ": event outside the clip");
    }
    // CollectEvents reports in list order, so the list must be in time order. The stable sort
    // keeps events at the same time in the order they were given.
    std::stable_sort(events_.begin(), events_.end(), [](const ClipEvent& a, const ClipEvent& b) { return a.Time < b.Time; });
}

// Resolves joint names to indices and event names to hashes, so playback handles no strings.
// Counts, key times and event times are left to the constructor, which throws the same error type.
AnimationClip AnimationClip::FromJson(const nlohmann::json& json, const Skeleton& skeleton) {
    using namespace animjson;
    const std::string name = ReadString(Require(json, "name"), "name");
    const float duration = ReadFloat(Require(json, "duration"), "duration");
    const bool loop = ReadBool(json, "loop", false);
    std::vector<ClipTrack> tracks;
    for (const nlohmann::json& t : OptionalArray(json, "tracks")) {
        ClipTrack track;
        const std::string jointName = ReadString(Require(t, "joint"), "joint");
        const auto joint = skeleton.FindJoint(jointName);
        if (!joint) throw AnimationContentError("clip " + name + ": unknown joint " + jointName);
        track.Joint = *joint;
        for (const nlohmann::json& time : RequireArray(t, "times")) track.Times.push_back(ReadFloat(time, "times"));
        for (const nlohmann::json& p : OptionalArray(t, "positions")) track.Translations.push_back(ReadFloat3(p, "positions"));
        for (const nlohmann::json& r : OptionalArray(t, "rotations")) track.Rotations.push_back(ReadEulerDegrees(r, "rotations"));
        tracks.push_back(std::move(track));
    }
    std::vector<ClipEvent> events;
    for (const nlohmann::json& e : OptionalArray(json, "events")) {
        ClipEvent event;
        event.Time = ReadFloat(Require(e, "time"), "event time");
        event.Event.NameHash = AnimationNameHash(ReadString(Require(e, "name"), "event name"));
        event.Event.FloatParameter = ReadFloat(e, "float", 0.0f);
        if (e.contains("int")) {
            // Checked first because the JSON library would quietly turn a number such as 2.5 into
            // 2.
            if (!e["int"].is_number_integer()) throw AnimationContentError("clip " + name + ": event int must be an integer");
            event.Event.IntParameter = e["int"].get<int32_t>();
        }
        if (e.contains("string")) event.Event.StringParameterHash = AnimationNameHash(ReadString(e["string"], "event string"));
        events.push_back(event);
    }
    return AnimationClip(name, duration, loop, std::move(tracks), std::move(events));
}

// Overwrites just the channels that have keys. Other joints and channels keep what the caller put
// in `pose`, so it must hold a valid pose beforehand.
void AnimationClip::Sample(float normalizedTime, std::span<JointPose> pose) const {
    // A looping clip keeps the fraction: 2.25 becomes 0.25, -0.25 becomes 0.75, and exactly 1 is
    // the start again. A clip that does not loop stops at its ends, so 1 shows the last key.
    float phase = loop_ ? normalizedTime - std::floor(normalizedTime) : std::clamp(normalizedTime, 0.0f, 1.0f);
    // NaN passes through the clamp, and infinity minus infinity is NaN when looping; either would
    // spoil the pose.
    if (!std::isfinite(phase)) phase = 0.0f;
    const float time = phase * duration_;
    for (const ClipTrack& track : tracks_) {
        // A pose with fewer joints than the skeleton is filled as far as it goes.
        if (track.Joint >= pose.size()) continue;
        const auto [i, f] = Locate(track.Times, time);
        const size_t next = std::min(i + 1, track.Times.size() - 1);
        JointPose& joint = pose[track.Joint];
        if (!track.Translations.empty()) joint.Translation = math::lerp(track.Translations[i], track.Translations[next], f);
        if (!track.Rotations.empty()) joint.Rotation = math::slerp(track.Rotations[i], track.Rotations[next], f);
    }
}

// Times are in clip lengths and are not wrapped, so a loop crossing its end runs from 0.75 to
// 1.25, say. The start is left out and the end included, so back-to-back calls report an event on
// their shared border once. `includeStart` adds events lying exactly on `from`.
void AnimationClip::CollectEvents(float from, float to, bool includeStart, std::vector<AnimationEvent>& out) const {
    // An empty range passes just when the start is included. Backward ranges and NaN yield
    // nothing.
    if (!(to > from) && !(includeStart && to == from)) return;
    const double a = static_cast<double>(from) * duration_;
    const double b = static_cast<double>(to) * duration_;
    if (!loop_) {
        for (const ClipEvent& e : events_) {
            if ((e.Time > a || (includeStart && e.Time == a)) && e.Time <= b) out.push_back(e.Event);
        }
        return;
    }
    // Walk the passes in time order so events come out in the order they happened.
    const double firstPass = std::max(0.0, std::floor(a / duration_));
    const double lastPass = std::min(std::floor(b / duration_), firstPass + kMaxPassesPerEvaluation);
    // For a duration of 2 and a range of 0.75 to 1.25, a is 1.5 and b is 2.5. An event at 0.25 is
    // skipped in pass 0 and reported in pass 1, where it falls at 2.25.
    for (double pass = firstPass; pass <= lastPass; pass += 1.0) {
        for (const ClipEvent& e : events_) {
            const double t = pass * duration_ + e.Time;
            if ((t > a || (includeStart && t == a)) && t <= b) out.push_back(e.Event);
        }
    }
}

}  // namespace bm
