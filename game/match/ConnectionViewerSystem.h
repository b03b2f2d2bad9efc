// Where each connection's player stands, for the snapshots' interest and priority: the position of
// the character the player controls, written on the connection entity every frame.
#pragma once

#include "engine/ecs/EntityQuery.h"
#include "engine/net/GhostComponents.h"
#include "engine/net/NetworkStreamConnection.h"
#include "engine/ecs/SystemBase.h"
#include "engine/net/PredictedSimulationSystemGroup.h"
#include "game/match/ServerGameSystem.h"

namespace game {

class ConnectionViewerSystem : public bm::SystemBase {
public:
    static void Declare(bm::SystemDeclaration& d) {
        d.InGroup<bm::PredictedSimulationSystemGroup>().UpdateAfter<ServerGameSystem>().RunsIn(bm::WorldFlags::Server);
    }
    void OnCreate() override;
    void OnUpdate() override;

private:
    bm::EntityQuery unplaced_;
    bm::EntityQuery connections_;
};

}  // namespace game
