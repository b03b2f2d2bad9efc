// Animation of raycast shot visuals on clients: tracers fly and stretch after the transform
// update (their world matrix is written directly), beams narrow before it (through their
// post-transform matrix). Creations and removals land at the start of the next simulation update.
#pragma once

#include "engine/ecs/EndSimulationEntityCommandBufferSystem.h"
#include "engine/ecs/EntityCommandBufferSystem.h"
#include "engine/ecs/EntityQuery.h"
#include "engine/ecs/SimulationSystemGroup.h"
#include "engine/ecs/SystemBase.h"
#include "engine/ecs/TransformSystemGroup.h"
#include "engine/ecs/TypeDescription.h"
#include "engine/math/Math.h"

namespace bm {
struct LocalTransform;
}

namespace game {

struct BulletShotVisuals;
struct LazerShotVisuals;
struct RaycastVisualProjectile;

class WeaponShotVisualsGroup : public bm::ComponentSystemGroup {
public:
    static void Declare(bm::SystemDeclaration& d) {
        d.InGroup<bm::SimulationSystemGroup>().UpdateAfter<bm::TransformSystemGroup>().UpdateBefore<bm::EndSimulationEntityCommandBufferSystem>();
    }
};

// The ordering point the tracers follow; it plays back whatever was queued on it.
class WeaponShotVisualsSpawnECBSystem : public bm::EntityCommandBufferSystem {
public:
    using Singleton = bm::CommandBufferSingleton<WeaponShotVisualsSpawnECBSystem>;
    static void Declare(bm::SystemDeclaration& d) { d.InGroup<WeaponShotVisualsGroup>().OrderFirst(); }
    void OnCreate() override { CreateSingletonEntity<Singleton>(); }
};
BM_COMPONENT(WeaponShotVisualsSpawnECBSystem::Singleton);

class BulletShotVisualsSystem : public bm::SystemBase {
public:
    static void Declare(bm::SystemDeclaration& d) {
        d.InGroup<WeaponShotVisualsGroup>().UpdateAfter<WeaponShotVisualsSpawnECBSystem>();
    }
    // Where the shot ends: its end point, or for a miss with a known range, that far along the
    // tracer's heading (a miss carries no end point of its own).
    static bm::float3 EndPoint(const RaycastVisualProjectile& shot, const bm::float3& heading, float range);
    // One update of one tracer; false once it has arrived (its removal is due).
    static bool Step(BulletShotVisuals& tracer, bm::LocalTransform& transform, bm::float4x4& localToWorld,
                     const bm::float3& startPoint, const bm::float3& endPoint, float deltaTime);

    void OnCreate() override;
    void OnUpdate() override;

private:
    bm::EntityQuery tracers_;
};

class LazerShotVisualsSystem : public bm::SystemBase {
public:
    static void Declare(bm::SystemDeclaration& d) {
        d.UpdateBefore<bm::TransformSystemGroup>().RunsIn(bm::WorldFlags::Client);
    }
    // The beam's scale at `elapsedTime` after its first update; false once its lifetime is over.
    static bool Step(LazerShotVisuals& beam, bm::float4x4& postTransform, float elapsedTime, float shotLength);

    void OnCreate() override;
    void OnUpdate() override;

private:
    bm::EntityQuery beams_;
};

}  // namespace game
