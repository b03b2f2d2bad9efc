// Velocity-facing projectile matrices.
#include "game/weapons/client/PrefabProjectileVisualsSystem.h"

#include "engine/ecs/Transforms.h"
#include "game/weapons/PrefabProjectile.h"
#include "game/weapons/client/ProjectileVisualMatrix.h"

namespace game {

// Rebuilds each projectile's world matrix from its simulated transform, with the rotation taken
// from the velocity instead of the transform. The transform is only read, so the visual offset
// never builds up in the simulated position.
void PrefabProjectileVisualsSystem::OnUpdate() {
    Query<const bm::LocalTransform, const PrefabProjectile, bm::LocalToWorld>()
        .Schedule([](const bm::LocalTransform& transform, const PrefabProjectile& projectile, bm::LocalToWorld& world) {
            world.Value = ProjectileVisualMatrix::Compute(transform, projectile,
                                                          ProjectileVisualMatrix::VelocityRotation(projectile.Velocity));
        })
        .Complete();
}

}  // namespace game
