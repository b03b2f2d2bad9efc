// Playback of the buffers handed out by a command-buffer system, oldest first.
#include "engine/ecs/EntityCommandBufferSystem.h"

namespace bm {

EntityCommandBuffer& EntityCommandBufferSystem::CreateCommandBuffer() {
    pending_.push_back(std::make_unique<EntityCommandBuffer>());
    return *pending_.back();
}

void EntityCommandBufferSystem::OnUpdate() {
    // Buffers made while these play (none today) wait for the next update.
    std::vector<std::unique_ptr<EntityCommandBuffer>> buffers;
    buffers.swap(pending_);
    for (const auto& buffer : buffers) {
        if (!GetWorld().IsCreated()) return;
        buffer->Playback(GetWorld());
    }
}

void EntityCommandBufferSystem::OnDestroy() { pending_.clear(); }

}  // namespace bm
