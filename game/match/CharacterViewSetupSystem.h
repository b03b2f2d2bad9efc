// Gives a spawned character its player's orbit camera as view point, before the character's
// weapon is first equipped, so that shots start at the camera in every world. The server takes
// the camera from the tag its spawn put on the character; a client from its own player.
#pragma once

#include "engine/ecs/SystemBase.h"
#include "engine/net/NetworkReceiveSystemGroup.h"
#include "engine/net/PredictedSimulationSystemGroup.h"

namespace game {

class CharacterViewSetupSystem : public bm::SystemBase {
public:
    // Before the predicted group, whose first step equips weapons: the equip then reads the
    // camera as the view and the shot origin never names the baked view object.
    static void Declare(bm::SystemDeclaration& d) {
        d.InGroup<bm::SimulationSystemGroup>()
            .UpdateAfter<bm::NetworkReceiveSystemGroup>()
            .UpdateBefore<bm::PredictedSimulationSystemGroup>()
            .RunsIn(bm::WorldFlags::Server | bm::WorldFlags::Client);
    }
    void OnCreate() override;
    void OnUpdate() override;

private:
    void SetUpFromTags();
    void SetUpOwnCharacters();

    bm::EntityQuery tagged_;
    bm::EntityQuery owned_;
};

}  // namespace game
