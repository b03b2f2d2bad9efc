// The group in whose create step a client or server world gets its ghost collection: the
// GhostCollectionData singleton exists before any member is created, so serializer registration
// systems (members created after the group) fill it at world creation.
#pragma once

#include "engine/ecs/ComponentSystemGroup.h"
#include "engine/ecs/InitializationSystemGroup.h"
#include "engine/net/GhostCollectionStore.h"
#include "engine/net/NetworkWorlds.h"

#include <memory>

namespace bm {

class GhostComponentSerializerCollectionSystemGroup : public ComponentSystemGroup {
public:
    static void Declare(SystemDeclaration& d) {
        d.InGroup<InitializationSystemGroup>().OrderFirst().RunsIn(kNetWorlds);
    }
    void OnCreate() override;
    void OnDestroy() override;

    GhostCollectionStore& Store() { return *store_; }

private:
    std::unique_ptr<GhostCollectionStore> store_;
};

}  // namespace bm
