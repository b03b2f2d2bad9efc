// Thin-client worlds: once the resources scene is in, turns the join request the start-up left
// in the world into the same map load and join-once-loaded set-up a client world gets.
#pragma once

#include "engine/ecs/SystemBase.h"

namespace game {

class ThinClientJoinSystem : public bm::SystemBase {
public:
    static void Declare(bm::SystemDeclaration& d) { d.RunsIn(bm::WorldFlags::ThinClient); }
    void OnCreate() override;
    void OnUpdate() override;
};

}  // namespace game
