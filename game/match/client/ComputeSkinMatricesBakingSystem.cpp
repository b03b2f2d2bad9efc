// Registration of skinned renderers with their character's material list.
#include "game/match/client/ComputeSkinMatricesBakingSystem.h"

#include "engine/ecs/EntityCommandBuffer.h"
#include "engine/ecs/Transforms.h"
#include "game/match/client/MaterialPropertyDesolve.h"
#include "game/match/client/MaterialPropertyFade.h"
#include "game/match/client/MaterialPropertySize.h"
#include "game/match/client/MaterialPropertySwitch.h"
#include "game/player/CharacterLook.h"
#include "game/player/MaterialEntityBuffer.h"

namespace game {

// Climbs from each unregistered renderer through its parents to the nearest entity with a material
// list, then queues the overrides, the tag and the list entry together. The query excludes tagged
// renderers, which is what keeps a renderer from being listed twice. One with no such list above
// it gets nothing and is tried again in the next update.
void ComputeSkinMatricesBakingSystem::OnCreate() {
    renderers_ = GetWorld().CreateQuery(
        bm::QueryDesc().WithAll<CharacterLook>().WithNone<RuntimeMaterialColor>().WithOptions(bm::QueryOptions::IncludeDisabledEntities));
    RequireForUpdate(renderers_);
}

void ComputeSkinMatricesBakingSystem::OnUpdate() {
    bm::World& world = GetWorld();
    bm::EntityCommandBuffer ecb;
    for (const bm::Entity renderer : renderers_.ToEntityArray()) {
        bm::Entity at = renderer;
        // Bounded like any parent walk, so a broken parent loop cannot hang the frame.
        for (int depth = 0; depth < 64 && world.Exists(at); ++depth) {
            // The walk starts at the renderer itself, so a list on the renderer counts, and it
            // stops at the first list found, so an outer one is never used.
            if (world.HasBuffer<MaterialEntityBuffer>(at)) {
                ecb.AddComponent(renderer, MaterialPropertyDesolve{kRestDesolve});
                ecb.AddComponent(renderer, MaterialPropertyFade{kRestFade});
                ecb.AddComponent(renderer, MaterialPropertySize{kRestSize});
                ecb.AddComponent(renderer, MaterialPropertySwitch{kRestSwitch});
                ecb.AddComponent<RuntimeMaterialColor>(renderer);
                ecb.AppendToBuffer(at, MaterialEntityBuffer{renderer});
                break;
            }
            if (!world.HasComponent<bm::Parent>(at)) break;
            at = world.GetComponent<bm::Parent>(at).Value;
        }
    }
    // Playback comes after the loop, so components are not added while parents and buffers are
    // being read, and the tags are in place before the next update's query.
    ecb.Playback(world);
}

}  // namespace game
