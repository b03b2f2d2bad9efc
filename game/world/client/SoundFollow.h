// Keeps an ambient sound on the stretch of a polyline nearest the player: each frame the sound
// glides toward the player's nearest point on the segment between the two closest waypoints.
#pragma once

#include "engine/math/Math.h"
#include "engine/scene/Behaviour.h"

#include <vector>

namespace bm {
class SceneObject;
}

namespace game {

class SoundFollow : public bm::Behaviour {
public:
    // The point of the segment between the two waypoints nearest `player` that is nearest to it;
    // `player` itself when there are fewer than two waypoints.
    static bm::float3 NearestPointOnPath(const std::vector<bm::float3>& waypoints, const bm::float3& player);

    bm::SceneObject* waypointsParent = nullptr;
    bm::SceneObject* player = nullptr;
    std::vector<bm::float3> waypointPositions;
    bool debug_DrawSpline = true;

protected:
    void ReadFields(bm::SceneFields& fields) override;
    void Awake() override;
    void Update() override;
};

}  // namespace game
