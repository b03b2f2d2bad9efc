// The client's character dressing, in the order the match loop meets the characters: local ones
// first, then remote ones whose player has arrived, then the deletion of looks hidden before.
#include "game/match/client/ClientCharacterVisualSystem.h"

#include "engine/core/Log.h"
#include "engine/ecs/BeginSimulationEntityCommandBufferSystem.h"
#include "engine/ecs/BuiltinComponents.h"
#include "engine/net/GhostComponents.h"
#include "engine/net/NetworkStreamConnection.h"
#include "game/common/GameResources.h"
#include "game/match/client/MiscUtilities.h"
#include "game/match/client/RendererSettings.h"
#include "game/match/client/SkinnedMeshInstance.h"
#include "game/match/client/SkinnedRenderer.h"
#include "game/player/CharacterVisualEntityBuffer.h"
#include "game/player/MaterialEntityBuffer.h"
#include "game/player/OwningPlayer.h"
#include "game/player/ThirdPersonCharacterComponent.h"
#include "game/player/ThirdPersonPlayer.h"
#include "game/world/NameTagProxy.h"

#include <unordered_set>
#include <vector>

namespace game {

namespace {

// Removes from the buffer, last to first, every element whose entity is in the set.
template <typename Element, typename Get>
void RemoveMembers(bm::DynamicBuffer<Element> buffer, const std::unordered_set<bm::Entity>& set, Get get) {
    if (!buffer.IsCreated()) return;
    // Going backwards, a removal shifts only elements that have already been checked, so no index
    // is skipped.
    for (int i = buffer.Length() - 1; i >= 0; --i) {
        if (set.contains(get(buffer[i]))) buffer.RemoveAt(i);
    }
}

}  // namespace

void ClientCharacterVisualSystem::OnCreate() {
    bm::World& world = GetWorld();
    RequireForUpdate<GameResources>();
    connectionsQuery_ = world.CreateQuery(bm::QueryDesc().WithAll<bm::NetworkId>());
    // Both deletion queries look for entities that carry Disabled, so they must ask for disabled
    // entities explicitly.
    disabledRenderersQuery_ = world.CreateQuery(bm::QueryDesc()
                                                    .WithAll<SkinnedRenderer, bm::Disabled>()
                                                    .WithOptions(bm::QueryOptions::IncludeDisabledEntities));
    disabledMeshesQuery_ = world.CreateQuery(bm::QueryDesc()
                                                 .WithAll<SkinnedMeshInstance, bm::Disabled>()
                                                 .WithOptions(bm::QueryOptions::IncludeDisabledEntities));
}

void ClientCharacterVisualSystem::OnUpdate() {
    bm::EntityCommandBuffer& ecb = CreateCommandBuffer();
    if (!connectionsQuery_.IsEmpty()) HandleCharacterSetup(ecb);
    // Looks hidden by the set-up above are not picked up here in the same update, because their
    // Disabled component is only queued in a command buffer. This check therefore finds what was
    // disabled earlier.
    if (!disabledRenderersQuery_.IsEmpty() || !disabledMeshesQuery_.IsEmpty()) HandleCharacterVisualSetupWithDeleted(ecb);
}

bm::EntityCommandBuffer& ClientCharacterVisualSystem::CreateCommandBuffer() {
    return GetWorld().GetSingleton<bm::BeginSimulationEntityCommandBufferSystem::Singleton>().CreateCommandBuffer();
}

// Takes its characters from the match loop's own queries, so both systems agree on which ones
// still need setting up. Nothing here marks a character as done; that is left to the match loop.
void ClientCharacterVisualSystem::HandleCharacterSetup(bm::EntityCommandBuffer& ecb) {
    bm::World& world = GetWorld();
    const std::vector<bm::Entity> local =
        world.CreateQuery(ClientGameSystem::UninitializedLocalCharacters()).ToEntityArray();
    for (const bm::Entity character : local) {
        const bm::Entity player = world.GetComponent<OwningPlayer>(character).Entity;
        // The shadow mode is queued before the player is looked at, so a local character whose
        // player has no ThirdPersonPlayer still gets it, but keeps all its looks for now.
        MiscUtilities::SetShadowModeInHierarchy(world, ecb, character, ShadowCastingMode::ShadowsOnly);
        if (world.HasComponent<ThirdPersonPlayer>(player))
            HandleCharacterVisualSetupWithDisable(character, world.GetComponent<ThirdPersonPlayer>(player).PlayerVisualIndex);
    }

    const std::vector<bm::Entity> remote =
        world.CreateQuery(ClientGameSystem::UninitializedRemoteCharacters()).ToEntityArray();
    for (const bm::Entity character : remote) {
        const bm::Entity player = world.GetComponent<OwningPlayer>(character).Entity;
        if (!world.HasComponent<ThirdPersonPlayer>(player)) continue;  // its player has not arrived yet
        const bm::Entity socket = world.GetComponent<ThirdPersonCharacterComponent>(character).NameTagSocketEntity;
        // The proxy goes on the socket entity, not on the character, and names the player whose
        // tag belongs there. A character without an existing socket goes without a tag but still
        // has its look chosen.
        if (world.Exists(socket)) ecb.AddComponent(socket, NameTagProxy{player, 0});
        HandleCharacterVisualSetupWithDisable(character, world.GetComponent<ThirdPersonPlayer>(player).PlayerVisualIndex);
    }
}

// Reduces the character to one look. The visual buffer is rewritten at once, while enabling and
// disabling are queued. With three looks and index 1, the buffer keeps only the second and the
// other two are hidden. If the same character comes through again before it is marked initialized,
// index 1 is out of range for the one remaining look and falls back to 0, so that look stays.
void ClientCharacterVisualSystem::HandleCharacterVisualSetupWithDisable(bm::Entity character, int visualIndex) {
    bm::World& world = GetWorld();
    if (!world.HasBuffer<CharacterVisualEntityBuffer>(character)) return;
    bm::EntityCommandBuffer& ecb = CreateCommandBuffer();
    bm::DynamicBuffer<CharacterVisualEntityBuffer> visuals = world.GetBuffer<CharacterVisualEntityBuffer>(character);

    // An index the character has no look for (a stale or hostile value) shows the first look
    // rather than leaving the character invisible.
    if (visualIndex < 0 || visualIndex >= visuals.Length()) visualIndex = 0;

    std::unordered_set<bm::Entity> hidden;
    hidden.reserve(64);
    std::vector<CharacterVisualEntityBuffer> kept;
    for (int i = 0; i < visuals.Length(); ++i) {
        const bm::Entity visual = visuals[i].VisualEntity;
        if (i == visualIndex) {
            bm::Log::Info("[DebugTHis] Client Enabling visual {0}", visual);
            kept.push_back(visuals[i]);
            // The chosen look may itself have been stored disabled, so it is switched on here; the
            // check avoids queueing a removal for a component it does not have.
            if (world.HasComponent<bm::Disabled>(visual)) ecb.RemoveComponent<bm::Disabled>(visual);
        } else {
            hidden.insert(visual);
        }
    }
    // The kept element was copied out in the loop above, so clearing the buffer does not lose it.
    // With an empty buffer nothing is kept and nothing is added back.
    visuals.Clear();
    for (const CharacterVisualEntityBuffer& element : kept) visuals.Add(element);

    // Renderers are matched to a look through the mesh they name, not through the character, so
    // this pass runs over the renderers of the whole world. As a side effect it also disables
    // renderers of other characters whose mesh is null or no longer exists.
    world.CreateQuery(bm::QueryDesc().WithAll<SkinnedRenderer>()).ForEach([&](bm::Entity renderer, const SkinnedRenderer& link) {
        if (link.MeshEntity.IsNull() || !world.Exists(link.MeshEntity) || hidden.contains(link.MeshEntity))
            ecb.AddComponent<bm::Disabled>(renderer);
    });
    for (const bm::Entity visual : hidden) {
        if (world.Exists(visual)) ecb.AddComponent<bm::Disabled>(visual);
    }
}

// Collects the disabled renderers and meshes of the whole world, whichever character they came
// from, and takes them out of the characters' lists before queueing their destruction. That order
// matters: the lists are edited directly, so by the time the entities are destroyed no character's
// linked group or material list still names them.
void ClientCharacterVisualSystem::HandleCharacterVisualSetupWithDeleted(bm::EntityCommandBuffer& ecb) {
    bm::World& world = GetWorld();
    std::unordered_set<bm::Entity> doomed;
    doomed.reserve(64);
    for (const bm::Entity e : disabledRenderersQuery_.ToEntityArray()) doomed.insert(e);
    for (const bm::Entity e : disabledMeshesQuery_.ToEntityArray()) doomed.insert(e);

    // The doomed set does not record which character an entity belonged to, so the lists of every
    // character this query returns are searched.
    for (const bm::Entity character : world.CreateQuery(bm::QueryDesc().WithAll<ThirdPersonCharacterComponent>()).ToEntityArray()) {
        if (world.HasBuffer<bm::LinkedEntityGroup>(character))
            RemoveMembers(world.GetBuffer<bm::LinkedEntityGroup>(character), doomed,
                          [](const bm::LinkedEntityGroup& e) { return e.Value; });
        if (world.HasBuffer<MaterialEntityBuffer>(character))
            RemoveMembers(world.GetBuffer<MaterialEntityBuffer>(character), doomed,
                          [](const MaterialEntityBuffer& e) { return e.Entity; });
    }
    for (const bm::Entity e : doomed) {
        if (world.Exists(e)) ecb.DestroyEntity(e);
    }
}

}  // namespace game
