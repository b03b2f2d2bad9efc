// Baking of orbit camera templates.
#include "game/player/OrbitCameraAuthoring.h"

#include "engine/content/Baker.h"
#include "game/player/OrbitCameraControl.h"
#include "game/player/OrbitCameraIgnoredEntityBufferElement.h"
#include "game/player/OwningPlayer.h"

#include <limits>

namespace game {

// Turns authored content fields into the components of an orbit camera entity. Bake copies the
// Defaults camera, then reads the tuning fields over it, passing the matching default along with
// each name. Pitch and the direction vectors are fixed starting values rather than content. The
// control and owner components go on in their default state, so the baked camera names no
// character to follow yet.
OrbitCamera OrbitCameraAuthoring::Defaults() {
    OrbitCamera c;
    c.RotationSpeed = 2.0f;
    c.MaxVAngle = 89.0f;
    c.MinVAngle = -89.0f;
    c.RotateWithCharacterParent = true;
    c.MinDistance = 0.0f;
    c.MaxDistance = 10.0f;
    c.DistanceMovementSpeed = 1.0f;
    c.DistanceMovementSharpness = 20.0f;
    c.ObstructionRadius = 0.1f;
    // The late update uses this sharpness when the camera is farther out than the obstruction
    // allows, and the outer one when it moves back out.
    c.ObstructionInnerSmoothingSharpness = std::numeric_limits<float>::max();
    c.ObstructionOuterSmoothingSharpness = 5.0f;
    c.PreventFixedUpdateJitter = true;
    // All three start equal, so the late update has no gap to smooth away at first.
    c.TargetDistance = c.SmoothedTargetDistance = c.ObstructedDistance = 5.0f;
    c.PlanarForward = bm::float3(0.0f, 0.0f, -1.0f);
    return c;
}

void OrbitCameraAuthoring::Baker::Bake(bm::Baker& baker) {
    bm::ContentFields& f = baker.Fields();
    const OrbitCamera d = Defaults();
    const bm::Entity entity = baker.GetEntity(bm::TransformUsage::Dynamic);
    OrbitCamera c = d;
    c.RotationSpeed = f.Float("RotationSpeed", d.RotationSpeed);
    c.MaxVAngle = f.Float("MaxVAngle", d.MaxVAngle);
    c.MinVAngle = f.Float("MinVAngle", d.MinVAngle);
    c.RotateWithCharacterParent = f.Bool("RotateWithCharacterParent", d.RotateWithCharacterParent);
    // Stored without a range check here; the simulation step clamps TargetDistance, so a start of
    // 15 with a maximum of 10 becomes 10 there and the smoothed distance then eases in.
    const float start = f.Float("StartDistance", d.TargetDistance);
    c.MinDistance = f.Float("MinDistance", d.MinDistance);
    c.MaxDistance = f.Float("MaxDistance", d.MaxDistance);
    c.DistanceMovementSpeed = f.Float("DistanceMovementSpeed", d.DistanceMovementSpeed);
    c.DistanceMovementSharpness = f.Float("DistanceMovementSharpness", d.DistanceMovementSharpness);
    c.ObstructionRadius = f.Float("ObstructionRadius", d.ObstructionRadius);
    c.ObstructionInnerSmoothingSharpness = f.Float("ObstructionInnerSmoothingSharpness", d.ObstructionInnerSmoothingSharpness);
    c.ObstructionOuterSmoothingSharpness = f.Float("ObstructionOuterSmoothingSharpness", d.ObstructionOuterSmoothingSharpness);
    c.PreventFixedUpdateJitter = f.Bool("PreventFixedUpdateJitter", d.PreventFixedUpdateJitter);
    c.RotationSmoothingSpeed = 0.0f;
    c.PositionSmoothingSpeed = 0.0f;
    c.TargetDistance = c.SmoothedTargetDistance = c.ObstructedDistance = start;
    c.PitchAngle = 0.0f;
    c.PlanarForward = bm::float3(0.0f, 0.0f, -1.0f);
    c.ForwardDirection = bm::float3(0.0f);
    const std::vector<bm::Entity> ignored = baker.GetEntities("IgnoredEntities", bm::TransformUsage::None);
    baker.AddComponent(entity, c);
    baker.AddComponent(entity, OrbitCameraControl{});
    baker.AddComponent(entity, OwningPlayer{});
    // Added even when no entity is ignored: the late update's query requires the buffer, and a
    // camera without it would be skipped.
    auto buffer = baker.AddBuffer<OrbitCameraIgnoredEntityBufferElement>(entity);
    for (const bm::Entity e : ignored) buffer.Add(OrbitCameraIgnoredEntityBufferElement{e});
}

}  // namespace game
