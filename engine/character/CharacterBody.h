// The kinematic body of a character: its velocity relative to what it stands on, its grounding
// and its moving parent. The velocity and the grounded flag replicate so that a predicting client
// resimulates from the server's body; the rest each side rebuilds in its own update.
#pragma once

#include "engine/character/CharacterGroundHit.h"
#include "engine/ecs/Entity.h"
#include "engine/ecs/TypeDescription.h"
#include "engine/math/Math.h"

#include <glm/gtc/quaternion.hpp>

namespace bm {

struct CharacterBody {
    float3 RelativeVelocity{};
    bool IsGrounded = false;
    Entity ParentEntity;  // the moving platform the body stands on, or Null
    float3 GroundingUp{};
    CharacterGroundHit GroundHit{};
    glm::quat RotationFromParent{1.0f, 0.0f, 0.0f, 0.0f};  // what the parent turned the body by in the last fixed step
    float LastPhysicsStepLength = 0.0f;
    bool WasGroundedBeforeUpdate = false;
};

// Thousandths of a unit per second keep the resimulated path on the server's within rounding.
BM_COMPONENT(CharacterBody,
             BM_FIELD(RelativeVelocity, Quantize(1000)),
             BM_FIELD(IsGrounded),
             BM_FIELD(ParentEntity, DontReplicate()),
             BM_FIELD(GroundingUp, DontReplicate()),
             BM_FIELD(GroundHit, DontReplicate()),
             BM_FIELD(RotationFromParent, DontReplicate()),
             BM_FIELD(LastPhysicsStepLength, DontReplicate()),
             BM_FIELD(WasGroundedBeforeUpdate, DontReplicate()));

}  // namespace bm
