// Client and server worlds: copies entities tagged for the local world into the local world that
// runs world management, then destroys them here.
#pragma once

#include "engine/ecs/SystemBase.h"

namespace game {

class MoveClientServerEntitiesToLocalSystem : public bm::SystemBase {
public:
    static void Declare(bm::SystemDeclaration& d) {
        d.RunsIn(bm::WorldFlags::Server | bm::WorldFlags::Client | bm::WorldFlags::ThinClient);
    }
    void OnUpdate() override;
};

}  // namespace game
