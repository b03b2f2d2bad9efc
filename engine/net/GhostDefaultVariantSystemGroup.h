// The group of the default-variant systems, in the initialization group of client and server worlds.
#pragma once

#include "engine/ecs/ComponentSystemGroup.h"
#include "engine/ecs/InitializationSystemGroup.h"
#include "engine/net/GhostComponentSerializerCollectionSystemGroup.h"
#include "engine/net/NetworkWorlds.h"

namespace bm {

// Created after the serializer-collection group, so its members see the collection.
class GhostDefaultVariantSystemGroup : public ComponentSystemGroup {
public:
    static void Declare(SystemDeclaration& d) {
        d.InGroup<InitializationSystemGroup>()
            .UpdateAfter<GhostComponentSerializerCollectionSystemGroup>()
            .CreateAfter<GhostComponentSerializerCollectionSystemGroup>()
            .RunsIn(kNetWorlds);
    }
};

}  // namespace bm
