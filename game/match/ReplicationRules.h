// Replication rules of the match-flow components: every one exists on all templates and reaches
// interpolating and predicting clients, the owner included.
#pragma once

#include "game/common/GhostRuleTypes.h"
#include "game/common/DelayedDespawn.h"
#include "game/player/Health.h"
#include "game/match/PlayerFinisherState.h"
#include "game/player/PlayerScore.h"

namespace game {

template <>
struct GhostComponent<DelayedDespawn> {
    static constexpr GhostRules Rules{.ReplicatesEnabledState = true};
};

template <>
struct GhostComponent<Health> {
    static constexpr GhostRules Rules{};
};

template <>
struct GhostComponent<PlayerScore> {
    static constexpr GhostRules Rules{};
};

template <>
struct GhostComponent<PlayerFinisherState> {
    static constexpr GhostRules Rules{};
};

}  // namespace game
