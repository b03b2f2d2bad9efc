// The spinning barrel of a machine gun: which entity turns, how fast at full spin, how quickly it
// slows, and how fast it turns now.
#pragma once

#include "engine/ecs/Entity.h"
#include "engine/ecs/TypeDescription.h"

namespace game {

struct MachineGunVisuals {
    bm::Entity BarrelEntity;
    float SpinVelocity = 0.0f;       // radians per second
    float SpinVelocityDecay = 0.0f;  // radians per second per second
    float CurrentSpinVelocity = 0.0f;
};

BM_COMPONENT(MachineGunVisuals,
             BM_FIELD(BarrelEntity, bm::DontReplicate()),
             BM_FIELD(SpinVelocity, bm::DontReplicate()),
             BM_FIELD(SpinVelocityDecay, bm::DontReplicate()),
             BM_FIELD(CurrentSpinVelocity, bm::DontReplicate()));

}  // namespace game
