// A hit with its life cycle across fixed steps: entered this step, still touched, or left.
#pragma once

#include "engine/character/KinematicCharacterHit.h"
#include "engine/ecs/TypeDescription.h"

#include <cstdint>

namespace bm {

enum class CharacterHitState : uint8_t { Enter = 0, Stay = 1, Exit = 2 };

struct StatefulKinematicCharacterHit {
    CharacterHitState State = CharacterHitState::Enter;
    KinematicCharacterHit Hit{};
};

BM_BUFFER(StatefulKinematicCharacterHit, BM_FIELD(State, DontReplicate()), BM_FIELD(Hit, DontReplicate()));

}  // namespace bm
