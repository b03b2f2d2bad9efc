// Decoration copies: one template per decoration in the client world, instantiated at each
// baked position with the decoration's mesh and material, unit scale and no rotation.
#include "game/world/client/MeshInstanceSystem.h"

#include "engine/ecs/BuiltinComponents.h"
#include "engine/ecs/EntityCommandBuffer.h"
#include "engine/ecs/Transforms.h"
#include "engine/ecs/World.h"
#include "game/common/ClientWorldProvider.h"
#include "game/world/MeshInstanceData.h"
#include "game/world/PrimitiveMesh.h"

namespace game {

void MeshInstanceSystem::OnCreate() {
    decorations_ = GetWorld().CreateQuery(bm::QueryDesc().WithAll<MeshInstanceData, PrimitiveMesh>());
    RequireForUpdate(decorations_);
}

void MeshInstanceSystem::OnUpdate() {
    bm::World* client = ClientWorldProvider::FindClientWorld();
    // Tried again on every update until world management has made its client world.
    if (client == nullptr || !client->IsCreated()) return;
    bm::World& world = GetWorld();
    bm::EntityCommandBuffer copies;
    bm::EntityCommandBuffer done;
    for (const bm::Entity decoration : decorations_.ToEntityArray()) {
        const PrimitiveMesh mesh = world.GetComponent<PrimitiveMesh>(decoration);
        const auto blob = world.GetComponentObject<MeshInstanceData>(decoration).PositionBlob;
        // A template of its own, so the copies draw what was baked; as a prefab it is not drawn.
        const bm::Entity prototype = client->CreateEntity();
        client->AddComponent(prototype, mesh);
        client->AddComponent(prototype, bm::LocalTransform{});
        client->AddComponent(prototype, bm::LocalToWorld{});
        client->AddComponent<bm::Prefab>(prototype);
        if (blob) {
            for (const bm::float3& position : blob->Positions) {
                const bm::Entity copy = copies.Instantiate(prototype);
                const bm::LocalTransform pose = bm::LocalTransform::FromPosition(position);
                copies.SetComponent(copy, pose);
                copies.SetComponent(copy, bm::LocalToWorld{pose.ToMatrix()});
            }
        }
        done.RemoveComponent<MeshInstanceData>(decoration);
    }
    copies.Playback(*client);
    done.Playback(world);
}

}  // namespace game
