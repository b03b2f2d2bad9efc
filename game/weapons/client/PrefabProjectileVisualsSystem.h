// Client: the drawn matrix of every projectile, facing its velocity and shifted by the blended
// visual offset. Projectiles are in the world matrix's write group, so this is their only
// writer inside the transform update.
#pragma once

#include "engine/ecs/LocalToWorldSystem.h"
#include "engine/ecs/SystemBase.h"
#include "engine/ecs/TransformSystemGroup.h"

namespace game {

class PrefabProjectileVisualsSystem : public bm::SystemBase {
public:
    static void Declare(bm::SystemDeclaration& d) {
        d.InGroup<bm::TransformSystemGroup>().UpdateBefore<bm::LocalToWorldSystem>().RunsIn(bm::WorldFlags::Client);
    }
    void OnUpdate() override;
};

}  // namespace game
