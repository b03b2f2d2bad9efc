// The replication systems, listed explicitly.
#include "engine/net/GhostSystems.h"

#include "engine/net/GhostComponentSerializerCollectionSystemGroup.h"
#include "engine/net/GhostDefaultVariantSystemBase.h"
#include "engine/net/GhostDefaultVariantSystemGroup.h"
#include "engine/net/GhostReceiveSystem.h"
#include "engine/net/GhostSendSystem.h"
#include "engine/net/PredictedGhostSimulateSystem.h"

namespace bm {

// Adds six systems to the registry in one chained expression, so their order here is the order of
// the Add calls: the two groups first, then receiving, the predicted-simulate step, sending and
// finally snapshot release.
void RegisterGhostSystems(SystemRegistry& registry) {
    registry.Add<GhostComponentSerializerCollectionSystemGroup>()
        .Add<GhostDefaultVariantSystemGroup>()
        .Add<GhostReceiveSystem>()
        .Add<PredictedGhostSimulateSystem>()
        .Add<GhostSendSystem>()
        .Add<GhostSnapshotReleaseSystem>();
}

}  // namespace bm
