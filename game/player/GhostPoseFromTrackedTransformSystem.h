// Clients place replicated characters where the server has them: the local transform is never
// sent, so the pose comes from the tracked transform that snapshots carry.
#pragma once

#include "engine/ecs/EntityQuery.h"
#include "engine/ecs/SystemBase.h"
#include "engine/net/GhostReceiveSystem.h"
#include "engine/net/NetworkReceiveSystemGroup.h"
#include "engine/net/NetworkWorlds.h"

namespace game {

class GhostPoseFromTrackedTransformSystem : public bm::SystemBase {
public:
    static void Declare(bm::SystemDeclaration& d) {
        d.InGroup<bm::NetworkReceiveSystemGroup>().UpdateAfter<bm::GhostReceiveSystem>().RunsIn(bm::kClientWorlds);
    }
    void OnCreate() override;
    void OnUpdate() override;

private:
    bm::EntityQuery interpolated_;
    bm::EntityQuery predicted_;
};

}  // namespace game
