// Tells the netcode, in each client and server world as it is created, how the game's
// components replicate: the 20 serialization strategies, the 17 component serializers and the
// pairing of the player's input component with its command buffer, in that order.
#pragma once

#include "engine/ecs/SystemBase.h"
#include "engine/net/GhostComponentSerializerCollection.h"
#include "engine/net/GhostComponentSerializerCollectionSystemGroup.h"
#include "engine/net/GhostComponentSerializerState.h"
#include "engine/net/GhostDefaultVariantSystemBase.h"
#include "engine/net/GhostDefaultVariantSystemGroup.h"

namespace game {

class GhostComponentSerializerRegistrationSystem final : public bm::SystemBase {
public:
    static void Declare(bm::SystemDeclaration& d) {
        d.InGroup<bm::GhostComponentSerializerCollectionSystemGroup>()
            .CreateAfter<bm::GhostComponentSerializerCollectionSystemGroup>()
            .CreateBefore<bm::GhostDefaultVariantSystemGroup>()
            .RunsIn(bm::kNetWorlds);
    }

    void OnCreate() override;
    // The work is done at creation; nothing is left for the frames.
    void OnUpdate() override { Enabled = false; }

    // Steps 3 to 5 of the registration, into any collection.
    static void Register(bm::GhostComponentSerializerCollection& collection,
                         const bm::GhostSerializerSystemState& state);
};

// Hash of the character package's interpolation component, which the package does not declare
// yet: its strategy and default-variant rule name it by the stable hash of its type name.
uint64_t CharacterInterpolationTypeHash();

}  // namespace game
