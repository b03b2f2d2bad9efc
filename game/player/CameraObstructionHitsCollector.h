// Collects the hits of the orbit camera's obstruction cast that really stand between target and
// camera: not the followed character, not ignored entities, not triggers or colliders without a
// response, not surfaces facing away from the target. Keeps the closest; never stops early.
#pragma once

#include "engine/ecs/DynamicBuffer.h"
#include "engine/physics/PhysicsQueries.h"
#include "game/player/OrbitCameraIgnoredEntityBufferElement.h"

#include <limits>
#include <span>

namespace game {

class CameraObstructionHitsCollector final : public bm::IColliderCastCollector {
public:
    CameraObstructionHitsCollector(bm::Entity followedCharacter, std::span<const OrbitCameraIgnoredEntityBufferElement> ignored,
                                   const bm::float3& cameraDirection)
        : followedCharacter_(followedCharacter), ignored_(ignored), cameraDirection_(cameraDirection) {}

    bool AddHit(const bm::ColliderCastHit& hit) override {
        if (hit.Entity == followedCharacter_) return false;
        if (glm::dot(cameraDirection_, hit.SurfaceNormal) < 0.0f) return false;
        if (!hit.Material.IsSolid()) return false;
        for (const OrbitCameraIgnoredEntityBufferElement& e : ignored_) {
            if (e.Entity == hit.Entity) return false;
        }
        if (hit.Fraction < closestFraction_) {
            closestFraction_ = hit.Fraction;
            ClosestHit = hit;
        }
        ++NumHits;
        return true;
    }

    int NumHits = 0;
    bm::ColliderCastHit ClosestHit;

private:
    float closestFraction_ = std::numeric_limits<float>::max();
    bm::Entity followedCharacter_;
    std::span<const OrbitCameraIgnoredEntityBufferElement> ignored_;
    bm::float3 cameraDirection_;
};

}  // namespace game
