// Local world: copies entities tagged for the client or server worlds into every world of that
// kind and destroys them here. With no such world they are only destroyed.
#pragma once

#include "engine/ecs/SystemBase.h"

namespace game {

class MoveLocalEntitiesToClientServerSystem : public bm::SystemBase {
public:
    static void Declare(bm::SystemDeclaration& d) { d.RunsIn(bm::WorldFlags::Local); }
    void OnUpdate() override;
};

}  // namespace game
