// The weapon bob, recoil and field-of-view kick a client currently applies to a character's
// weapon socket and camera. Presentation state, never sent.
#pragma once

#include "engine/ecs/TypeDescription.h"
#include "engine/math/Math.h"

namespace game {

struct CharacterWeaponVisualFeedback {
    bm::float3 WeaponLocalPosBob{};     // in the socket's parent space
    bm::float3 WeaponLocalPosRecoil{};  // pushed back along local -z, then returned to 0
    float CurrentRecoil = 0.0f;
    float TargetRecoilFOVKick = 0.0f;   // degrees
    float CurrentRecoilFOVKick = 0.0f;  // degrees, added to the camera's target field of view
};

BM_COMPONENT(CharacterWeaponVisualFeedback,
             BM_FIELD(WeaponLocalPosBob, bm::DontReplicate()),
             BM_FIELD(WeaponLocalPosRecoil, bm::DontReplicate()),
             BM_FIELD(CurrentRecoil, bm::DontReplicate()),
             BM_FIELD(TargetRecoilFOVKick, bm::DontReplicate()),
             BM_FIELD(CurrentRecoilFOVKick, bm::DontReplicate()));

}  // namespace game
