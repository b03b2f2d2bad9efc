// The game's own command-buffer playback point: after the predicted simulation and before the
// transforms, in every world. Other systems reach it through its Singleton.
#pragma once

#include "engine/ecs/EntityCommandBufferSystem.h"
#include "engine/ecs/TypeDescription.h"

namespace game {

class PostPredictionPreTransformsECBSystem : public bm::EntityCommandBufferSystem {
public:
    struct Singleton {
        // The system whose pending list the buffers join.
        bm::EntityCommandBufferSystem* pendingBuffers = nullptr;

        // A new buffer, played back at the system's next update in `world`.
        bm::EntityCommandBuffer& CreateCommandBuffer(bm::World& world) const;
        void SetPendingBufferList(bm::EntityCommandBufferSystem* system) { pendingBuffers = system; }
    };

    static void Declare(bm::SystemDeclaration& d);
    void OnCreate() override;
};

BM_COMPONENT(PostPredictionPreTransformsECBSystem::Singleton, BM_FIELD(pendingBuffers, ::bm::DontReplicate()));

}  // namespace game
