// How a replicated component travels: the entity templates it exists on, the clients that receive
// it, whether its owner does, and whether its enabled state replicates. Sets of bits; the values
// are part of the registration contract and never change.
#pragma once

#include <cstdint>

namespace bm {

enum class GhostPrefabType : uint8_t {
    None = 0,
    InterpolatedClient = 1,
    PredictedClient = 2,
    Server = 4,
    AllClients = 3,
    PredictedClientAndServer = 6,
    All = 7,
};

enum class GhostSendType : uint8_t {
    DontSend = 0,
    OnlyInterpolatedClients = 1,
    OnlyPredictedClients = 2,
    AllClients = 3,
};

enum class SendToOwnerType : uint8_t {
    None = 0,
    SendToOwner = 1,
    SendToNonOwner = 2,
    All = 3,
};

constexpr bool HasAny(GhostPrefabType set, GhostPrefabType bits) {
    return (static_cast<uint8_t>(set) & static_cast<uint8_t>(bits)) != 0;
}
constexpr bool HasAny(GhostSendType set, GhostSendType bits) {
    return (static_cast<uint8_t>(set) & static_cast<uint8_t>(bits)) != 0;
}
constexpr bool HasAny(SendToOwnerType set, SendToOwnerType bits) {
    return (static_cast<uint8_t>(set) & static_cast<uint8_t>(bits)) != 0;
}

// The per-component values a serializer carries into its descriptor.
struct GhostComponentRules {
    GhostPrefabType PrefabType = GhostPrefabType::All;
    GhostSendType SendMask = GhostSendType::AllClients;
    SendToOwnerType OwnerSendType = SendToOwnerType::All;
    // Only for an enableable component whose enabled bit is to reach the clients.
    bool SendEnabledState = false;

    friend constexpr bool operator==(const GhostComponentRules&, const GhostComponentRules&) = default;
};

// May this connection receive the component of a ghost? isOwner: the connection owns the ghost;
// predicted: the connection predicts it (otherwise it interpolates it).
constexpr bool ShouldSendComponent(const GhostComponentRules& rules, bool isOwner, bool predicted) {
    const GhostSendType need = predicted ? GhostSendType::OnlyPredictedClients : GhostSendType::OnlyInterpolatedClients;
    const SendToOwnerType who = isOwner ? SendToOwnerType::SendToOwner : SendToOwnerType::SendToNonOwner;
    return HasAny(rules.SendMask, need) && HasAny(rules.OwnerSendType, who);
}

}  // namespace bm
