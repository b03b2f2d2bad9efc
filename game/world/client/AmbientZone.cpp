// The spline rider's placement each frame.
#include "game/world/client/AmbientZone.h"

#include "engine/scene/SceneFields.h"
#include "engine/scene/SceneObject.h"
#include "game/world/Spline.h"
#include "game/world/client/SplineContainer.h"

namespace game {

std::optional<AmbientZone::Pose> AmbientZone::Follow(const Spline& spline, const bm::float3& player, bool& isFollowing) {
    if (spline.Knots.empty()) return std::nullopt;
    const Spline::NearestPoint nearest = spline.GetNearestPoint(player, 4, 2);
    if (nearest.Distance < kStartFollowingDistance) isFollowing = true;
    if (!isFollowing) return std::nullopt;

    const bm::float3 tangent = spline.EvaluateTangent(nearest.T);
    // A spline without length (one knot, or knots on one spot) has no direction to face.
    const bm::quaternion facing = bm::quaternion::LookRotationSafe(tangent, bm::math::up());
    Pose pose{spline.EvaluatePosition(nearest.T), facing};
    // Never ahead of the player along the spline: then the rider waits at the nearest point.
    if (bm::math::dot(pose.position - player, tangent) > 0.0f) pose.position = nearest.Position;
    return pose;
}

void AmbientZone::ReadFields(bm::SceneFields& fields) {
    m_SplineContainer = fields.BehaviourOf<SplineContainer>("m_SplineContainer");
    Player = fields.Object("Player");
}

void AmbientZone::Start() {
    if (m_SplineContainer != nullptr) m_Spline = &m_SplineContainer->spline;
}

void AmbientZone::Update() {
    if (m_Spline == nullptr || Player == nullptr) return;
    const std::optional<Pose> pose = Follow(*m_Spline, Player->WorldPosition(), isFollowingPath);
    if (!pose) return;
    // The rider is placed in world space, as a root object of its scene.
    Object().SetLocalPosition(pose->position);
    Object().SetLocalRotation(pose->rotation);
}

}  // namespace game
