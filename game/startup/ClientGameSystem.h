// The client world's match loop. So far: its singleton and the request components that world
// management sends it; the join, spectator and respawn steps come with the match flow.
#pragma once

#include "engine/ecs/Entity.h"
#include "engine/ecs/SystemBase.h"
#include "engine/ecs/TypeDescription.h"

namespace game {

class ClientGameSystem : public bm::SystemBase {
public:
    struct Singleton {
        bool Spectator = false;
    };
    // The map scene's load request after which the client sends its join.
    struct JoinOnceScenesLoadedRequest {
        bm::Entity PendingSceneLoadRequest;
    };
    struct DisconnectRequest {};
    struct HandlePlayerRoleChangeRequest {};
    struct HandlePlayerRespwanRequest {};
    struct HandleSpectateCameraChangeRequest {};

    static void Declare(bm::SystemDeclaration& d) { d.RunsIn(bm::WorldFlags::Client); }
    void OnCreate() override;
};

BM_COMPONENT(ClientGameSystem::Singleton, BM_FIELD(Spectator));
BM_COMPONENT(ClientGameSystem::JoinOnceScenesLoadedRequest, BM_FIELD(PendingSceneLoadRequest));
BM_COMPONENT(ClientGameSystem::DisconnectRequest);
BM_COMPONENT(ClientGameSystem::HandlePlayerRoleChangeRequest);
BM_COMPONENT(ClientGameSystem::HandlePlayerRespwanRequest);
BM_COMPONENT(ClientGameSystem::HandleSpectateCameraChangeRequest);

}  // namespace game
