// Server side of a rocket's explosion where its flight ends: direct and radius damage (through
// shields and on the dead too), kill credit to the shooter for each newly credited death, and the
// despawn two seconds later so clients still see the blast.
#pragma once

#include "engine/ecs/ComponentLookup.h"
#include "engine/ecs/SystemBase.h"
#include "game/player/Health.h"
#include "game/player/OwningPlayer.h"
#include "game/player/PlayerScore.h"
#include "game/player/ThirdPersonPlayer.h"
#include "game/weapons/ProjectilePredictionUpdateGroup.h"
#include "game/weapons/ProjectileSimulationSystem.h"
#include "game/weapons/WeaponOwner.h"

namespace game {

class RocketSimulationSystem : public bm::SystemBase {
public:
    // Seconds a rocket outlives its explosion on the server.
    static constexpr float kDespawnDelay = 2.0f;

    static void Declare(bm::SystemDeclaration& d) {
        d.InGroup<ProjectilePredictionUpdateGroup>()
            .UpdateAfter<ProjectileSimulationSystem>()
            .RunsIn(bm::WorldFlags::Server | bm::WorldFlags::Client);
    }
    void OnCreate() override;
    void OnUpdate() override;

    struct ScoreLookups {
        bm::ComponentLookup<WeaponOwner> WeaponOwners;
        bm::ComponentLookup<PlayerScore> Scores;
        bm::ComponentLookup<OwningPlayer> OwningPlayers;
        bm::ComponentLookup<ThirdPersonPlayer> Players;
    };
    // Credits the death of `hitEntity` to the holder of `weaponEntity` as a kill and a grenade
    // kill, and marks it credited in `health`; changes nothing when any link is missing (a weapon
    // swapped away since the shot, a target that is no player's character).
    static void UpdatePlayerScores(const ScoreLookups& lookups, bm::Entity weaponEntity, bm::Entity hitEntity, Health& health);

private:
    bm::EntityQuery rockets_;
};

}  // namespace game
