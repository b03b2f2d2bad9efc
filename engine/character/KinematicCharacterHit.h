// One surface the character's movement met during the last fixed step, in the order met.
#pragma once

#include "engine/ecs/Entity.h"
#include "engine/ecs/TypeDescription.h"
#include "engine/math/Math.h"

#include <cstdint>

namespace bm {

// The first member has the same name as its type, so the type is written with its full namespace;
// the plain name would be ambiguous inside the struct.
struct KinematicCharacterHit {
    ::bm::Entity Entity;
    // Stays at -1, which is no valid index, until a hit fills it in.
    int32_t RigidBodyIndex = -1;
    float3 Position{};
    float3 Normal{};
    float3 CharacterVelocityBeforeHit{};
    float3 CharacterVelocityAfterHit{};
    bool IsGroundedOnHit = false;
    bool WasCharacterGroundedOnHitEnter = false;
};

// No field is replicated, so a receiver cannot count on finding the sender's hits here.
BM_BUFFER(KinematicCharacterHit,
          BM_FIELD(Entity, DontReplicate()),
          BM_FIELD(RigidBodyIndex, DontReplicate()),
          BM_FIELD(Position, DontReplicate()),
          BM_FIELD(Normal, DontReplicate()),
          BM_FIELD(CharacterVelocityBeforeHit, DontReplicate()),
          BM_FIELD(CharacterVelocityAfterHit, DontReplicate()),
          BM_FIELD(IsGroundedOnHit, DontReplicate()),
          BM_FIELD(WasCharacterGroundedOnHitEnter, DontReplicate()));

}  // namespace bm
