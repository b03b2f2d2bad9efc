// Systems that play command buffers back at their place in the frame. Other systems take a
// buffer from one (directly or through its singleton) and the changes land when it next updates.
#pragma once

#include "engine/ecs/ComponentSystemGroup.h"
#include "engine/ecs/EntityCommandBuffer.h"

#include <memory>
#include <vector>

namespace bm {

class EntityCommandBufferSystem : public SystemBase {
public:
    // A new buffer, played back (in creation order with the others) at this system's next update.
    EntityCommandBuffer& CreateCommandBuffer();
    void OnUpdate() override;
    void OnDestroy() override;
    int PendingBufferCount() const { return int(pending_.size()); }

protected:
    // Makes the singleton entity through which other systems reach this one.
    template <typename S>
    void CreateSingletonEntity() {
        const Entity e = GetWorld().CreateEntity();
        GetWorld().AddComponent<S>(e, S{this});
        GetWorld().SetName(e, Name());
    }

private:
    std::vector<std::unique_ptr<EntityCommandBuffer>> pending_;
};

// The singleton component of a command-buffer system: Owner is the system type.
template <typename Owner>
struct CommandBufferSingleton {
    EntityCommandBufferSystem* System = nullptr;
    EntityCommandBuffer& CreateCommandBuffer() const { return System->CreateCommandBuffer(); }
};

}  // namespace bm
