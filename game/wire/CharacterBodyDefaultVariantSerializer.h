// The game's variant of the character package's body: only the velocity (in thousandths) and
// the grounded flag replicate, and only to clients that predict the character.
#pragma once

#include "engine/character/CharacterBody.h"
#include "engine/ecs/TypeDescription.h"
#include "engine/math/Math.h"
#include "engine/net/GhostComponentSerializer.h"
#include "game/player/ReplicationRules.h"
#include "game/wire/GhostRulesOf.h"

namespace game {

// Names the body fields that replicate; never stored on an entity.
struct CharacterBodyDefaultVariant {
    bm::float3 RelativeVelocity{};
    bool IsGrounded = false;
};
BM_COMPONENT(CharacterBodyDefaultVariant, BM_FIELD(RelativeVelocity, bm::Quantize(1000)), BM_FIELD(IsGrounded));

static_assert(GhostComponent<bm::CharacterBody>::Rules.Variant == "CharacterBodyDefaultVariant");

using CharacterBodyDefaultVariantSerializer =
    bm::GhostComponentSerializer<bm::CharacterBody, GhostRulesOf<bm::CharacterBody>, CharacterBodyDefaultVariant>;

}  // namespace game
