// Keeps an object on a spline beside the player: once the player has come within a metre of the
// spline, the object rides the spline's point nearest the player, facing along the spline.
#pragma once

#include "engine/math/Math.h"
#include "engine/scene/Behaviour.h"

#include <optional>

namespace bm {
class SceneObject;
}

namespace game {

class Spline;
class SplineContainer;

class AmbientZone : public bm::Behaviour {
public:
    static constexpr float kStartFollowingDistance = 1.0f;

    struct Pose {
        bm::float3 position{0.0f};
        bm::quaternion rotation = bm::quaternion::identity();
    };
    // Where the rider goes for a player at `player`, or nothing while it has not yet started
    // following; `isFollowing` latches once the player comes near the spline.
    static std::optional<Pose> Follow(const Spline& spline, const bm::float3& player, bool& isFollowing);

    SplineContainer* m_SplineContainer = nullptr;
    bm::SceneObject* Player = nullptr;
    const Spline* m_Spline = nullptr;
    bool isFollowingPath = false;

protected:
    void ReadFields(bm::SceneFields& fields) override;
    void Start() override;
    void Update() override;
};

}  // namespace game
