// How a replicated component travels: on which entity templates it exists, which clients receive
// it and whether its owner does. The serializer registration reads these rules per component.
#pragma once

#include <concepts>
#include <cstdint>
#include <string_view>

namespace game {

// The bit values are the netcode's own and are handed to it as they stand.
enum class GhostTemplateKinds : uint8_t {
    InterpolatedClient = 1,
    PredictedClient = 2,
    Server = 4,
    AllClients = 3,
    PredictedClientAndServer = 6,
    All = 7,
};

enum class GhostSendMask : uint8_t {
    Interpolated = 1,
    Predicted = 2,
    Both = 3,
};

enum class GhostOwnerRule : uint8_t {
    OwnerOnly = 1,
    AllButOwner = 2,
    All = 3,
};

struct GhostRules {
    GhostTemplateKinds TemplateKinds = GhostTemplateKinds::All;
    GhostSendMask SendMask = GhostSendMask::Both;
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
