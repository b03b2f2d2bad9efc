// How a replicated component travels: on which entity templates it exists, which clients receive
// it and whether its owner does. The serializer registration reads these rules per component.
#pragma once

#include "engine/net/GhostComponentRules.h"

#include <concepts>
#include <cstdint>
#include <string_view>

namespace game {

// The netcode's own rule sets, under the names the game's declarations use.
using GhostTemplateKinds = bm::GhostPrefabType;
using GhostSendMask = bm::GhostSendType;
using GhostOwnerRule = bm::SendToOwnerType;

struct GhostRules {
    GhostTemplateKinds TemplateKinds = GhostTemplateKinds::All;
    GhostSendMask SendMask = GhostSendMask::AllClients;
    GhostOwnerRule OwnerRule = GhostOwnerRule::All;
    // Only whether the component is enabled travels, beside its replicated fields.
    bool ReplicatesEnabledState = false;
    // Travels in the input command rather than in snapshots.
    bool IsInput = false;
    // Non-empty for a platform component that the game replicates through a variant of its own.
    std::string_view Variant{};

    friend constexpr bool operator==(const GhostRules&, const GhostRules&) = default;
};

// Every replicated component gets one of these, holding a `static constexpr GhostRules Rules`.
template <typename T>
struct GhostComponent;

template <typename T>
concept Replicated = requires {
    { GhostComponent<T>::Rules } -> std::convertible_to<GhostRules>;
};

}  // namespace game
