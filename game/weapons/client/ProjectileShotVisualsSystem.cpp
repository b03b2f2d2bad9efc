// Projectile matrices with the projectile's own rotation.
#include "game/weapons/client/ProjectileShotVisualsSystem.h"

#include "engine/ecs/Transforms.h"
#include "game/weapons/PrefabProjectile.h"
#include "game/weapons/client/ProjectileVisualMatrix.h"

namespace game {

// Passes the simulated rotation straight to the shared matrix computation, which adds the
// remaining visual offset to the position. Only the world matrix is written, so the simulated
// transform stays free of the offset.
void ProjectileShotVisualsSystem::OnUpdate() {
    Query<const bm::LocalTransform, const PrefabProjectile, bm::LocalToWorld>()
        .Schedule([](const bm::LocalTransform& transform, const PrefabProjectile& projectile, bm::LocalToWorld& world) {
            world.Value = ProjectileVisualMatrix::Compute(transform, projectile, transform.Rotation);
        })
        .Complete();
}

}  // namespace game
