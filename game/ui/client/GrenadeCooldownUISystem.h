// Starts the HUD's grenade cool-down when the local player's grenade is fired: once per press,
// on the frame its fire request first shows in presentation.
#pragma once

#include "engine/ecs/Entity.h"
#include "engine/ecs/EntityQuery.h"
#include "engine/ecs/PresentationSystemGroup.h"
#include "engine/ecs/SystemBase.h"

#include <unordered_map>

namespace game {

class GrenadeCooldownUISystem : public bm::SystemBase {
public:
    static void Declare(bm::SystemDeclaration& d) {
        d.InGroup<bm::PresentationSystemGroup>().RunsIn(bm::WorldFlags::Client);
    }
    void OnCreate() override;
    void OnUpdate() override;

private:
    bm::EntityQuery localCharacters_;
    // The fire request each grenade showed last frame: a request held over several frames (or
    // re-predicted ticks) is one throw.
    std::unordered_map<bm::Entity, bool> wasPressed_;
};

}  // namespace game
