// Weapon equipping, in every world: once per newly equipped weapon it hangs the weapon and the
// grenade on the character's weapon socket, makes the character their owner and ignored target,
// adds them to the character's linked group, makes the character's view the shot origin and
// stamps the weapon kind and bot flag.
#pragma once

#include "engine/ecs/EntityCommandBuffer.h"
#include "engine/ecs/SystemBase.h"
#include "engine/net/PredictedFixedStepSimulationSystemGroup.h"
#include "engine/net/PredictedSimulationSystemGroup.h"

#include <vector>

namespace game {

struct ActiveWeapon;

class ActiveWeaponSystem : public bm::SystemBase {
public:
    static void Declare(bm::SystemDeclaration& d) {
        d.InGroup<bm::PredictedSimulationSystemGroup>()
            .OrderFirst()
            .UpdateBefore<bm::PredictedFixedStepSimulationSystemGroup>()
            .RunsIn(bm::WorldFlags::Server | bm::WorldFlags::Client | bm::WorldFlags::ThinClient);
    }
    void OnCreate() override;
    void OnUpdate() override;

    // One character's step; public for the tests that drive it without the command buffer system.
    static void SetUp(bm::World& world, bm::EntityCommandBuffer& ecb, bm::Entity character, ActiveWeapon& active);

private:
    bm::EntityQuery characters_;
    // This tick's characters whose weapon differs from the one last set up; kept for its room.
    std::vector<bm::Entity> pending_;
};

}  // namespace game
