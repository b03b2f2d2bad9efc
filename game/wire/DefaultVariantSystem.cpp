// The four default-variant rules.
#include "game/wire/DefaultVariantSystem.h"

#include "engine/ecs/Transforms.h"
#include "engine/net/GhostComponentSerializerState.h"
#include "game/wire/CharacterBodyDefaultVariantSerializer.h"
#include "game/wire/CharacterInterpolation_GhostVariant.h"
#include "game/wire/TrackedTransform_DefaultVariantGhostComponentSerializer.h"

namespace game {

// Fills a table from component type hash to default variant. Apart from the last rule, which
// switches serialization off, each variant hash matches a strategy added by
// GhostComponentSerializerRegistrationSystem.
void DefaultVariantSystem::AddRules(RuleTable& rules) {
    using Rule = bm::GhostDefaultVariantRule;
    rules[bm::GhostHashBytes(bm::Describe<bm::CharacterBody>().Name)] =
        Rule::ForAll(CharacterBodyDefaultVariantSerializer::VariantHash);
    // Both names must stay the ones Register hashes for its interpolation strategy; a difference
    // in either would leave this rule naming an unregistered variant.
    rules[CharacterInterpolationTypeHash()] = Rule::ForAll(
        bm::GhostVariantHash("CharacterInterpolation", bm::Describe<CharacterInterpolation_GhostVariant>().Name));
    rules[bm::GhostHashBytes(bm::Describe<bm::TrackedTransform>().Name)] =
        Rule::ForAll(TrackedTransform_DefaultVariantGhostComponentSerializer::VariantHash);
    rules[bm::GhostHashBytes(bm::Describe<bm::LocalTransform>().Name)] = Rule::ForAll(bm::DontSerializeVariantHash);
}

}  // namespace game
