// The player control steps, run alike on the server and the predicting client: each predicted
// update hands look and zoom to the orbit camera and fire, reload, aim and grenade to the
// weapons; each fixed step turns the command into the character's control.
#pragma once

#include "engine/character/CharacterSystems.h"
#include "engine/ecs/SystemBase.h"
#include "engine/net/PredictedSimulationSystemGroup.h"
#include "engine/net/PredictedFixedStepSimulationSystemGroup.h"
#include "game/player/ClaimedTargets.h"
#include "game/player/ThirdPersonPlayerInputs.h"
#include "game/weapons/WeaponPredictionUpdateGroup.h"

#include <vector>

namespace bm {
struct CommandDataInterpolationDelay;
}

namespace game {

struct ActiveWeapon;
struct ThirdPersonPlayer;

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

    static constexpr int kPlayersPerJob = 32;
    // Whether the last update found no camera or weapon written by two players, so ran on the workers.
    bool TargetsExclusive() const { return targets_.Exclusive(); }

private:
    struct Item {
        const ThirdPersonPlayerInputs* Inputs;
        const ThirdPersonPlayer* Player;
        const bm::CommandDataInterpolationDelay* Delay;
        const ActiveWeapon* Active;  // the character's, found once for the claims and the step
        bm::Entity Camera, Gun, Grenade;  // what the step writes (null when the character has no weapons)
    };
    bm::EntityQuery players_;
    std::vector<Item> items_;
    ClaimedTargets targets_;  // three slots an item: camera, gun, grenade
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

    static constexpr int kPlayersPerJob = 32;
    // Whether the last update found no character controlled by two players, so ran on the workers.
    bool TargetsExclusive() const { return targets_.Exclusive(); }

private:
    struct Item {
        ThirdPersonPlayerInputs* Inputs;
        const ThirdPersonPlayer* Player;
    };
    bm::EntityQuery players_;
    std::vector<Item> items_;
    ClaimedTargets targets_;  // an item's character
};

}  // namespace game
