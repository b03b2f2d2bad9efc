// Dresses the client's characters for the screen as the client match loop sets them up: shadows
// only for the local character, one look kept per character, name tags on remote characters, and
// the renderers and meshes of the looks not kept deleted in the next update.
#pragma once

#include "engine/ecs/Entity.h"
#include "engine/ecs/EntityQuery.h"
#include "engine/ecs/SystemBase.h"
#include "game/match/ClientGameSystem.h"

namespace bm {
class EntityCommandBuffer;
}

namespace game {

class ClientCharacterVisualSystem : public bm::SystemBase {
public:
    // Right after the match loop, which marks the same characters initialized only when its
    // command buffer plays back; thin clients show nothing.
    static void Declare(bm::SystemDeclaration& d) { d.UpdateAfter<ClientGameSystem>().RunsIn(bm::WorldFlags::Client); }
    void OnCreate() override;
    void OnUpdate() override;

private:
    bm::EntityCommandBuffer& CreateCommandBuffer();
    void HandleCharacterSetup(bm::EntityCommandBuffer& ecb);
    void HandleCharacterVisualSetupWithDisable(bm::Entity character, int visualIndex);
    void HandleCharacterVisualSetupWithDeleted(bm::EntityCommandBuffer& ecb);

    bm::EntityQuery connectionsQuery_;
    bm::EntityQuery disabledRenderersQuery_;
    bm::EntityQuery disabledMeshesQuery_;
};

}  // namespace game
