// Makes the game's variants the defaults for the character package's body, interpolation and
// tracked pose, and keeps the engine's local transform out of every snapshot: a character's
// placement travels in its tracked pose, and other entities are placed by each side's own code.
#pragma once

#include "engine/net/GhostDefaultVariantSystemBase.h"
#include "engine/net/GhostDefaultVariantSystemGroup.h"
#include "game/wire/GhostComponentSerializerRegistrationSystem.h"

namespace game {

class DefaultVariantSystem final : public bm::GhostDefaultVariantSystemBase {
public:
    static void Declare(bm::SystemDeclaration& d) {
        d.InGroup<bm::GhostDefaultVariantSystemGroup>()
            .CreateAfter<bm::GhostDefaultVariantSystemGroup>()
            .CreateAfter<GhostComponentSerializerRegistrationSystem>()
            .RunsIn(bm::kNetWorlds);
    }

    // The four rules, each with the same variant for root and child entities.
    static void AddRules(RuleTable& rules);

protected:
    void RegisterDefaultVariants(RuleTable& rules) override { AddRules(rules); }
};

}  // namespace game
