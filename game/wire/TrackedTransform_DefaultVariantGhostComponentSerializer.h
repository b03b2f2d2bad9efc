// The game's variant of the character package's tracked pose: only the current fixed-rate pose
// replicates, its rotation and its position as one change group each.
#pragma once

#include "engine/character/TrackedTransform.h"
#include "engine/ecs/TypeDescription.h"
#include "engine/net/GhostComponentSerializer.h"
#include "game/player/ReplicationRules.h"
#include "game/wire/GhostRulesOf.h"

namespace game {

// Names the tracked-pose field that replicates; never stored on an entity.
struct TrackedTransform_DefaultVariant {
    bm::RigidTransform CurrentFixedRateTransform{};
};
BM_COMPONENT(TrackedTransform_DefaultVariant, BM_FIELD(CurrentFixedRateTransform));

static_assert(GhostComponent<bm::TrackedTransform>::Rules.Variant == "TrackedTransform_DefaultVariant");

using TrackedTransform_DefaultVariantGhostComponentSerializer =
    bm::GhostComponentSerializer<bm::TrackedTransform, GhostRulesOf<bm::TrackedTransform>,
                                 TrackedTransform_DefaultVariant>;

}  // namespace game
