// Counts down the DelayedDespawn of dead characters and spent projectiles in the server world
// and destroys each entity whose time is up. Client worlds wait for the server's despawn.
#pragma once

#include "engine/ecs/SystemBase.h"

namespace game {

class DelayedDespawnSystem : public bm::SystemBase {
public:
    static void Declare(bm::SystemDeclaration& d) { d.RunsIn(bm::WorldFlags::Server | bm::WorldFlags::Client); }
    void OnUpdate() override;
};

}  // namespace game
