// Default-variant systems: a game derives one, and the netcode calls its one operation once, when
// the system is created, with the table of rules (component type hash -> variant for root and
// child entities) that then decides the serializer of each component of a ghost template.
#pragma once

#include "engine/ecs/SystemBase.h"
#include "engine/net/GhostComponentSerializerCollectionSystemGroup.h"

#include <unordered_map>

namespace bm {

// Derived systems declare InGroup<GhostDefaultVariantSystemGroup>() and CreateAfter the group and
// after the game's serializer registration.
class GhostDefaultVariantSystemBase : public SystemBase {
public:
    using RuleTable = std::unordered_map<uint64_t, GhostDefaultVariantRule>;

    void OnCreate() override;
    void OnUpdate() override { Enabled = false; }

protected:
    virtual void RegisterDefaultVariants(RuleTable& rules) = 0;
};

}  // namespace bm
