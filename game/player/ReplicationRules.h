// Replication rules of the player, character and camera components, and of the game's variants
// of the character package's body and tracked pose.
#pragma once

#include "engine/character/CharacterBody.h"
#include "engine/character/TrackedTransform.h"
#include "game/common/GhostRuleTypes.h"
#include "game/player/AimAssist.h"
#include "game/player/OrbitCamera.h"
#include "game/player/OwningPlayer.h"
#include "game/player/PlayerStateHolder.h"
#include "game/player/ThirdPersonPlayer.h"
#include "game/player/ThirdPersonPlayerInputs.h"

namespace game {

template <>
struct GhostComponent<ThirdPersonPlayerInputs> {
    static constexpr GhostRules Rules{.IsInput = true};
};

template <>
struct GhostComponent<OrbitCamera> {
    static constexpr GhostRules Rules{};
};

template <>
struct GhostComponent<AimAssist> {
    static constexpr GhostRules Rules{};
};

template <>
struct GhostComponent<OwningPlayer> {
    static constexpr GhostRules Rules{};
};

template <>
struct GhostComponent<PlayerStateHolder> {
    static constexpr GhostRules Rules{};
};

template <>
struct GhostComponent<ThirdPersonPlayer> {
    static constexpr GhostRules Rules{};
};

// Interpolating clients place a character from its tracked pose alone; only a client that
// resimulates the body needs its velocity and grounding.
template <>
struct GhostComponent<bm::CharacterBody> {
    static constexpr GhostRules Rules{.SendMask = GhostSendMask::OnlyPredictedClients, .Variant = "CharacterBodyDefaultVariant"};
};

template <>
struct GhostComponent<bm::TrackedTransform> {
    static constexpr GhostRules Rules{.Variant = "TrackedTransform_DefaultVariant"};
};

}  // namespace game
