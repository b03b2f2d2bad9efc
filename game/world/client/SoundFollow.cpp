// The ambient sound follows the player along its waypoints.
#include "game/world/client/SoundFollow.h"

#include "engine/core/Log.h"
#include "engine/scene/SceneFields.h"
#include "engine/scene/SceneObject.h"

#include <algorithm>

namespace game {

// Awake records the world positions of the waypoint parent's children, and Update eases this
// object toward the point on that path closest to the player. The recorded list is a snapshot, so
// waypoints that move later are not followed until Awake runs again. The geometry sits in a static
// function that uses nothing but its arguments.
bm::float3 SoundFollow::NearestPointOnPath(const std::vector<bm::float3>& waypoints, const bm::float3& player) {
    if (waypoints.size() < 2) return player;
    size_t nearest = 0, second = 1;
    // Puts the first two in order, so the loop can rely on nearest being no farther away than
    // second.
    if (bm::math::distance(waypoints[1], player) < bm::math::distance(waypoints[0], player)) std::swap(nearest, second);
    for (size_t i = 2; i < waypoints.size(); ++i) {
        const float d = bm::math::distance(waypoints[i], player);
        if (d < bm::math::distance(waypoints[nearest], player)) {
            // The former nearest becomes the runner-up; without this step it would be lost.
            second = nearest;
            nearest = i;
        } else if (d < bm::math::distance(waypoints[second], player)) {
            second = i;
        }
    }
    const bm::float3 a = waypoints[nearest], b = waypoints[second];
    const bm::float3 segment = b - a;
    const float lengthSquared = bm::math::dot(segment, segment);
    // Two waypoints on the same spot are a point, not a segment.
    if (lengthSquared <= 0.0f) return a;
    // t is how far along the segment the player projects: with a at (0, 0, 0), b at (10, 0, 0) and
    // the player at (4, 3, 0), it is 40 / 100 = 0.4, giving (4, 0, 0). The clamp keeps the result
    // between the two waypoints.
    const float t = std::clamp(bm::math::dot(player - a, segment) / lengthSquared, 0.0f, 1.0f);
    return a + segment * t;
}

void SoundFollow::ReadFields(bm::SceneFields& fields) {
    waypointsParent = fields.Object("waypointsParent");
    player = fields.Object("player");
    debug_DrawSpline = fields.Bool("debug_DrawSpline", debug_DrawSpline);
}

void SoundFollow::Awake() {
    if (waypointsParent == nullptr) {
        bm::Log::Error("Waypoints parent is not assigned!");
        return;
    }
    waypointPositions.clear();
    for (size_t i = 0; i < waypointsParent->ChildCount(); ++i) waypointPositions.push_back(waypointsParent->Child(i).WorldPosition());
    if (player == nullptr) bm::Log::Error("Player with tag 'Player' not found!");
}

void SoundFollow::Update() {
    // With fewer than two waypoints the path function returns the player's own position, so this
    // check keeps the sound from chasing the player.
    if (player == nullptr || waypointPositions.size() < 2) return;
    const bm::float3 target = NearestPointOnPath(waypointPositions, player->WorldPosition());
    const bm::float3 here = Object().LocalPosition();
    // Closes a share of the remaining gap, about 3.3% in a 1/60 s frame, so the glide slows as it
    // arrives. The clamp prevents overshooting when a frame lasts longer than half a second.
    Object().SetLocalPosition(here + (target - here) * std::clamp(2.0f * DeltaTime(), 0.0f, 1.0f));
}

}  // namespace game
