// The player control steps, run alike on the server and the predicting client: each predicted
// update hands look and zoom to the orbit camera and fire, reload, aim and grenade to the
// weapons; each fixed step turns the command into the character's control.
#pragma once

#include "engine/character/CharacterSystems.h"
#include "engine/ecs/SystemBase.h"
#include "engine/net/PredictedSimulationSystemGroup.h"
#include "engine/net/PredictedFixedStepSimulationSystemGroup.h"
#include "game/player/ThirdPersonPlayerInputs.h"
#include "game/weapons/WeaponPredictionUpdateGroup.h"

namespace game {

// Clears what a dead or finisher-locked character must not act on; crouch, dance index,
// trigger release, reload and grenade events are kept.
void ResetInputs(ThirdPersonPlayerInputs& inputs);
// The shooting states: none, crouch, not grounded.
bool StateAllowsShooting(uint32_t stateIndex);

class ThirdPersonPlayerVariableStepControlSystem : public bm::SystemBase {
public:
    static void Declare(bm::SystemDeclaration& d) {
        d.InGroup<bm::PredictedSimulationSystemGroup>()
            .UpdateAfter<bm::PredictedFixedStepSimulationSystemGroup>()
            .UpdateBefore<WeaponPredictionUpdateGroup>()
            .RunsIn(bm::WorldFlags::Server | bm::WorldFlags::Client);
    }
    void OnCreate() override;
    void OnUpdate() override;

private:
    bm::EntityQuery players_;
};

class ThirdPersonPlayerFixedStepControlSystem : public bm::SystemBase {
public:
    static void Declare(bm::SystemDeclaration& d) {
        d.InGroup<bm::PredictedFixedStepSimulationSystemGroup>()
            .OrderFirst()
            .UpdateBefore<bm::KinematicCharacterPhysicsUpdateGroup>()
            .RunsIn(bm::WorldFlags::Server | bm::WorldFlags::Client);
    }
    void OnCreate() override;
    void OnUpdate() override;

private:
    bm::EntityQuery players_;
};

}  // namespace game
