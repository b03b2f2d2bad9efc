// Baking of MachineGunVisualsAuthoring.
#include "game/weapons/MachineGunVisualsAuthoring.h"

#include "game/weapons/MachineGunVisuals.h"
#include "game/weapons/ProjectileAuthoringFields.h"

namespace game {

// Bakes the barrel reference and spin tuning into MachineGunVisuals on the weapon's own entity;
// CurrentSpinVelocity keeps its zero, so the barrel starts at rest.
void MachineGunVisualsAuthoring::Baker::Bake(bm::Baker& baker) {
    using ProjectileAuthoringFields::Number;
    MachineGunVisuals visuals;
    visuals.BarrelEntity = baker.GetEntity("BarrelEntity", bm::TransformUsage::Dynamic);
    // The default is 2π radians per second, one full turn each second. No minimum is given, so a
    // negative speed is accepted.
    visuals.SpinVelocity = Number(baker, "SpinVelocity", 6.2831855f);
    visuals.SpinVelocityDecay = Number(baker, "SpinVelocityDecay", 3.0f, 0.0f);
    baker.AddComponent(baker.GetEntity(bm::TransformUsage::Dynamic), visuals);
}

}  // namespace game
