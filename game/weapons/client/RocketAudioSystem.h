// A rocket that has hit plays its explosion sound once on each client, from its own audio source.
#pragma once

#include "engine/ecs/EntityQuery.h"
#include "engine/ecs/PresentationSystemGroup.h"
#include "engine/ecs/SystemBase.h"

namespace game {

class RocketAudioSystem : public bm::SystemBase {
public:
    static void Declare(bm::SystemDeclaration& d) { d.InGroup<bm::PresentationSystemGroup>().RunsIn(bm::WorldFlags::Client); }
    void OnCreate() override;
    void OnUpdate() override;

private:
    bm::EntityQuery rockets_;
};

}  // namespace game
