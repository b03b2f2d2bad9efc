// Client: when the server's copy of a projectile this client fired arrives, it takes over the
// projectile the client already shows (matched by weapon and spawn id) instead of a second one
// appearing. Other predicted spawns are left without a match.
#pragma once

#include "engine/ecs/SystemBase.h"
#include "engine/net/GhostReceiveSystem.h"
#include "engine/net/NetworkReceiveSystemGroup.h"

#include <span>

namespace game {

class ProjectileClassificationSystem : public bm::SystemBase {
public:
    static void Declare(bm::SystemDeclaration& d) {
        d.InGroup<bm::NetworkReceiveSystemGroup>()
            .UpdateBefore<bm::GhostReceiveSystem>()
            .CreateAfter<bm::GhostReceiveSystem>()
            .RunsIn(bm::WorldFlags::Client);
    }
    void OnCreate() override;
    void OnUpdate() override;
    void OnDestroy() override;

    // The predicted projectile among `candidates` (the client's predicted spawns of the ghost's
    // template, oldest first) that the arriving ghost is, or Null.
    bm::Entity Classify(bm::World& world, const bm::GhostSnapshotClient::Ghost& ghost,
                        std::span<const bm::Entity> candidates) const;

private:
    bm::GhostReceiveSystem* receive_ = nullptr;
};

}  // namespace game
