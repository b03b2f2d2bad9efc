// A lighter variant of the character package's tracked pose for crowded servers: the current
// fixed-rate pose with its position on a 1 cm grid and its rotation in smallest-three form
// (16 bytes of record instead of 28, and far fewer bits per changed pose). Chosen by a
// default-variant rule in place of TrackedTransform_DefaultVariant; both ends must agree.
#pragma once

#include "engine/character/TrackedTransform.h"
#include "engine/ecs/TypeDescription.h"
#include "engine/net/GhostComponentSerializer.h"
#include "engine/net/GhostQuantization.h"
#include "game/player/ReplicationRules.h"
#include "game/wire/GhostRulesOf.h"

namespace game {

// Names the tracked-pose field that replicates; never stored on an entity.
struct TrackedTransform_QuantizedPoseVariant {
    bm::RigidTransform CurrentFixedRateTransform{};
};
BM_COMPONENT(TrackedTransform_QuantizedPoseVariant, BM_FIELD(CurrentFixedRateTransform, bm::QuantizedPose(100)));

using TrackedTransform_QuantizedPoseVariantGhostComponentSerializer =
    bm::GhostComponentSerializer<bm::TrackedTransform, GhostRulesOf<bm::TrackedTransform>,
                                 TrackedTransform_QuantizedPoseVariant>;

}  // namespace game
