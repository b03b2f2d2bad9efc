// The server's animator targets: every owned character (players and bots) aims where its orbit
// camera looks, so the server's weapon sockets match what the clients show.
#pragma once

#include "engine/ecs/EntityQuery.h"
#include "engine/ecs/SystemBase.h"
#include "game/player/ExclusiveTargets.h"

namespace game {

struct OwningPlayer;
struct PlayerStateHolder;
struct ThirdPersonCharacterComponent;

class UpdateServerAnimatorTargetSystem : public bm::SystemBase {
public:
    static void Declare(bm::SystemDeclaration& d) { d.RunsIn(bm::WorldFlags::Server); }
    void OnCreate() override;
    void OnUpdate() override;

private:
    bm::EntityQuery characters_;
    ExclusiveTargets written_;  // whether any target point or socket is shared
};

}  // namespace game
