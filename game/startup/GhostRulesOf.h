// Turns a component's declared replication rules into the rules its snapshot serializer carries.
// The game's rule enums hold the netcode's own bit values, so this is a relabelling, checked here.
#pragma once

#include "engine/net/GhostComponentRules.h"
#include "game/match/GhostRuleTypes.h"

namespace game {

static_assert(static_cast<uint8_t>(GhostTemplateKinds::All) == static_cast<uint8_t>(bm::GhostPrefabType::All) &&
              static_cast<uint8_t>(GhostTemplateKinds::Server) == static_cast<uint8_t>(bm::GhostPrefabType::Server) &&
              static_cast<uint8_t>(GhostTemplateKinds::PredictedClient) ==
                  static_cast<uint8_t>(bm::GhostPrefabType::PredictedClient) &&
              static_cast<uint8_t>(GhostSendMask::Predicted) ==
                  static_cast<uint8_t>(bm::GhostSendType::OnlyPredictedClients) &&
              static_cast<uint8_t>(GhostSendMask::Both) == static_cast<uint8_t>(bm::GhostSendType::AllClients) &&
              static_cast<uint8_t>(GhostOwnerRule::OwnerOnly) == static_cast<uint8_t>(bm::SendToOwnerType::SendToOwner) &&
              static_cast<uint8_t>(GhostOwnerRule::AllButOwner) ==
                  static_cast<uint8_t>(bm::SendToOwnerType::SendToNonOwner) &&
              static_cast<uint8_t>(GhostOwnerRule::All) == static_cast<uint8_t>(bm::SendToOwnerType::All));

constexpr bm::GhostComponentRules ToSerializerRules(const GhostRules& rules) {
    return {static_cast<bm::GhostPrefabType>(rules.TemplateKinds), static_cast<bm::GhostSendType>(rules.SendMask),
            static_cast<bm::SendToOwnerType>(rules.OwnerRule), rules.ReplicatesEnabledState};
}

template <Replicated T>
inline constexpr bm::GhostComponentRules GhostRulesOf = ToSerializerRules(GhostComponent<T>::Rules);

}  // namespace game
