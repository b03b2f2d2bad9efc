// The server's animator targets: every owned character (players and bots) aims where its orbit
// camera looks, so the server's weapon sockets match what the clients show.
#pragma once

#include "engine/ecs/EntityQuery.h"
#include "engine/ecs/SystemBase.h"
#include "game/player/ExclusiveTargets.h"

#include <vector>

namespace game {

struct OwningPlayer;
struct PlayerStateHolder;
struct ThirdPersonCharacterComponent;

class UpdateServerAnimatorTargetSystem : public bm::SystemBase {
public:
    static void Declare(bm::SystemDeclaration& d) { d.RunsIn(bm::WorldFlags::Server); }
    void OnCreate() override;
    void OnUpdate() override;

    static constexpr int kCharactersPerJob = 32;

private:
    struct Item {
        bm::Entity Character;
        const ThirdPersonCharacterComponent* Component;
        const OwningPlayer* Owner;
        const PlayerStateHolder* State;
    };
    bm::EntityQuery characters_;
    std::vector<Item> items_;    // this update's characters, kept for its memory
    ExclusiveTargets written_;  // whether any target point or socket is shared
};

}  // namespace game
