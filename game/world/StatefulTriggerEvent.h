// One trigger overlap of the latest physics step with its state, as an element of the event
// buffer that an entity carries to receive the overlaps it takes part in.
#pragma once

#include "engine/ecs/TypeDescription.h"
#include "engine/physics/PhysicsEvents.h"
#include "game/world/StatefulEventOrder.h"
#include "game/world/StatefulEventState.h"

#include <cstdint>

namespace game {

struct StatefulTriggerEvent {
    bm::Entity EntityA;
    bm::Entity EntityB;
    int32_t BodyIndexA = -1;
    int32_t BodyIndexB = -1;
    uint32_t ColliderKeyA = bm::ColliderKey::kEmpty;
    uint32_t ColliderKeyB = bm::ColliderKey::kEmpty;
    StatefulEventState State = StatefulEventState::Undefined;

    StatefulTriggerEvent() = default;
    explicit StatefulTriggerEvent(const bm::TriggerEvent& e)
        : EntityA(e.EntityA),
          EntityB(e.EntityB),
          BodyIndexA(e.BodyIndexA),
          BodyIndexB(e.BodyIndexB),
          ColliderKeyA(e.ColliderKeyA.Value),
          ColliderKeyB(e.ColliderKeyB.Value) {}

    bm::Entity GetOtherEntity(bm::Entity entity) const { return entity == EntityA ? EntityB : EntityA; }
    int CompareTo(const StatefulTriggerEvent& other) const { return CompareStatefulEvents(*this, other); }
};
BM_BUFFER(StatefulTriggerEvent, BM_FIELD(EntityA), BM_FIELD(EntityB), BM_FIELD(BodyIndexA), BM_FIELD(BodyIndexB),
          BM_FIELD(ColliderKeyA), BM_FIELD(ColliderKeyB), BM_FIELD(State));

// The entity receives no trigger events although it carries the buffer; its buffer is left as is.
struct StatefulTriggerEventExclude {};
BM_COMPONENT(StatefulTriggerEventExclude);

}  // namespace game
