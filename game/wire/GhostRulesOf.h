// Turns a component's declared replication rules into the rules its snapshot serializer carries.
#pragma once

#include "engine/net/GhostComponentRules.h"
#include "game/common/GhostRuleTypes.h"

namespace game {

constexpr bm::GhostComponentRules ToSerializerRules(const GhostRules& rules) {
    return {rules.TemplateKinds, rules.SendMask, rules.OwnerRule, rules.ReplicatesEnabledState};
}

template <Replicated T>
inline constexpr bm::GhostComponentRules GhostRulesOf = ToSerializerRules(GhostComponent<T>::Rules);

}  // namespace game
