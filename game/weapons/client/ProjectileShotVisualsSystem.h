// Client: a projectile's drawn matrix from its own rotation and the blended visual offset, before
// the transform update. The velocity-facing matrix written inside the transform update replaces it.
#pragma once

#include "engine/ecs/SystemBase.h"
#include "game/weapons/ProjectileVisualsUpdateGroup.h"

namespace game {

class ProjectileShotVisualsSystem : public bm::SystemBase {
public:
    static void Declare(bm::SystemDeclaration& d) {
        d.InGroup<ProjectileVisualsUpdateGroup>().RunsIn(bm::WorldFlags::Client);
    }
    void OnUpdate() override;
};

}  // namespace game
