// Barrel spin from the new-shot test.
#include "game/weapons/client/MachineGunVisualsSystem.h"

#include "engine/ecs/ComponentLookup.h"
#include "engine/ecs/Transforms.h"
#include "game/weapons/BaseWeapon.h"
#include "game/weapons/MachineGunVisuals.h"
#include "game/weapons/client/ShotVisualCounters.h"

#include <algorithm>
#include <limits>

namespace game {

// Each weapon's shot counters are compared to choose between full spin and decay, and the
// resulting velocity turns the barrel entity's local rotation. The comparison needs the presented
// counter from before this frame's finalizing step, otherwise no shot would look new.
void MachineGunVisualsSystem::OnUpdate() {
    const float deltaTime = Time().DeltaTime;
    const auto transforms = bm::GetComponentLookup<bm::LocalTransform>(GetWorld());
    Query<const BaseWeapon, MachineGunVisuals>()
        .Schedule([deltaTime, transforms](const BaseWeapon& weapon, MachineGunVisuals& visuals) {
            // Without a barrel transform the stored velocity is left as it was, so it does not
            // decay either.
            bm::LocalTransform* barrel = transforms.TryGet(visuals.BarrelEntity);
            if (barrel == nullptr) return;
            if (ShotVisualCounters::NewSince(weapon.LastVisualTotalShotsCount, weapon.TotalShotsCount) > 0) {
                visuals.CurrentSpinVelocity = visuals.SpinVelocity;
            } else {
                // The lower bound stops the barrel from turning backwards: 0.3 left with a decay
                // of 5 over 0.1 s gives 0, not -0.2.
                visuals.CurrentSpinVelocity = std::clamp(visuals.CurrentSpinVelocity - visuals.SpinVelocityDecay * deltaTime, 0.0f,
                                                         std::numeric_limits<float>::max());
            }
            const float angle = visuals.CurrentSpinVelocity * deltaTime;
            bm::LocalTransform turned = *barrel;
            // Multiplying on the right turns the barrel about its own z axis, whatever its current
            // orientation.
            turned.Rotation = turned.Rotation * glm::angleAxis(angle, bm::float3(0.0f, 0.0f, 1.0f));
            transforms.Set(visuals.BarrelEntity, turned);
        })
        .Complete();
}

}  // namespace game
