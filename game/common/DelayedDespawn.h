// Marks an entity that the server destroys once its timer has run out. Only its enabled state
// replicates: clients learn that the despawn has started, never the timer.
#pragma once

#include "engine/ecs/TypeDescription.h"

#include <cstdint>

namespace game {

struct DelayedDespawn {
    float Timer = 0.0f;  // seconds left
    uint8_t HasDisabledRendering = 0;
};

BM_COMPONENT_EX(DelayedDespawn, bm::Enableable(),
                BM_FIELD(Timer, bm::DontReplicate()),
                BM_FIELD(HasDisabledRendering, bm::DontReplicate()));

}  // namespace game
