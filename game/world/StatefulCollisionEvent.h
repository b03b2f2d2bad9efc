// One collision contact of the latest physics step with its state, and with contact details when
// either entity of the pair asks for them, as an element of the entity's collision event buffer.
#pragma once

#include "engine/ecs/TypeDescription.h"
#include "engine/math/Math.h"
#include "engine/physics/PhysicsEvents.h"
#include "game/world/StatefulEventOrder.h"
#include "game/world/StatefulEventState.h"

#include <cstdint>

namespace game {

struct StatefulCollisionEvent {
    struct Details {
        bool IsValid = false;
        int32_t NumberOfContactPoints = 0;
        float EstimatedImpulse = 0.0f;
        bm::float3 AverageContactPointPosition{0.0f};

        Details() = default;
        Details(int32_t numberOfContactPoints, float estimatedImpulse, bm::float3 averageContactPointPosition)
            : IsValid(numberOfContactPoints > 0),
              NumberOfContactPoints(numberOfContactPoints),
              EstimatedImpulse(estimatedImpulse),
              AverageContactPointPosition(averageContactPointPosition) {}
    };

    bm::Entity EntityA;
    bm::Entity EntityB;
    int32_t BodyIndexA = -1;
    int32_t BodyIndexB = -1;
    uint32_t ColliderKeyA = bm::ColliderKey::kEmpty;
    uint32_t ColliderKeyB = bm::ColliderKey::kEmpty;
    StatefulEventState State = StatefulEventState::Undefined;
    bm::float3 Normal{0.0f};
    Details CollisionDetails;

    StatefulCollisionEvent() = default;
    explicit StatefulCollisionEvent(const bm::CollisionEvent& e)
        : EntityA(e.EntityA),
          EntityB(e.EntityB),
          BodyIndexA(e.BodyIndexA),
          BodyIndexB(e.BodyIndexB),
          ColliderKeyA(e.ColliderKeyA.Value),
          ColliderKeyB(e.ColliderKeyB.Value),
          Normal(e.Normal) {}

    bm::Entity GetOtherEntity(bm::Entity entity) const { return entity == EntityA ? EntityB : EntityA; }
    // The engine's normal points from B toward A: as seen from A it is reversed.
    bm::float3 GetNormalFrom(bm::Entity entity) const { return entity == EntityB ? Normal : -Normal; }
    bool TryGetDetails(Details& details) const {
        details = CollisionDetails;
        return CollisionDetails.IsValid;
    }
    int CompareTo(const StatefulCollisionEvent& other) const { return CompareStatefulEvents(*this, other); }
};
BM_STRUCT(StatefulCollisionEvent::Details, BM_FIELD(IsValid), BM_FIELD(NumberOfContactPoints), BM_FIELD(EstimatedImpulse),
          BM_FIELD(AverageContactPointPosition));
BM_BUFFER(StatefulCollisionEvent, BM_FIELD(EntityA), BM_FIELD(EntityB), BM_FIELD(BodyIndexA), BM_FIELD(BodyIndexB),
          BM_FIELD(ColliderKeyA), BM_FIELD(ColliderKeyB), BM_FIELD(State), BM_FIELD(Normal), BM_FIELD(CollisionDetails));

// With CalculateDetails set on either entity of a pair, the pair's collision events carry details.
struct StatefulCollisionEventDetails {
    bool CalculateDetails = false;
};
BM_COMPONENT(StatefulCollisionEventDetails, BM_FIELD(CalculateDetails));

}  // namespace game
