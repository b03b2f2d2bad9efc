// A rocket that has hit shows its explosion effect once on each client, where the client's copy
// of the rocket is, facing its heading without roll.
#pragma once

#include "engine/ecs/EntityQuery.h"
#include "engine/ecs/SystemBase.h"
#include "engine/ecs/Transforms.h"
#include "game/weapons/ProjectileVisualsUpdateGroup.h"

namespace game {

struct PrefabProjectile;
struct Rocket;

class RocketVFXSystem : public bm::SystemBase {
public:
    static void Declare(bm::SystemDeclaration& d) { d.InGroup<ProjectileVisualsUpdateGroup>().RunsIn(bm::WorldFlags::Client); }
    // Where the effect goes: the rocket's position, its forward axis as heading, up kept.
    static bm::LocalTransform EffectPose(const bm::LocalTransform& rocket);

    void OnCreate() override;
    void OnUpdate() override;

private:
    bm::EntityQuery rockets_;
};

}  // namespace game
