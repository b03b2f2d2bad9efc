// Each update: the living characters are the candidates (in a grid, so the nearest is found among
// nearby cells), every due bot's target is the nearest other one, and a path job per bot runs on the workers with its own query and command buffer;
// the buffers are played back in agent order once all jobs are done.
#include "game/match/NavAgentSystem.h"

#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/ecs/EntityCommandBuffer.h"
#include "engine/ecs/Transforms.h"
#include "game/common/Map.h"
#include "game/player/Health.h"
#include "game/player/ThirdPersonCharacterComponent.h"
#include "game/player/ThirdPersonPlayer.h"
#include "game/world/NavAgentComponent.h"
#include "game/world/NavAgentPathJob.h"
#include "game/world/ServerDataComponent.h"

#include <variant>

namespace game {

void NavAgentSystem::OnCreate() {
    // Player entities carry no transform of their own (the character has it), so agents are
    // matched by their navigation component and the player they drive.
    entityQuery_ = GetEntityQuery(bm::QueryDesc().WithAll<NavAgentComponent, ThirdPersonPlayer>());
    characterQuery_ = GetEntityQuery(bm::QueryDesc().WithAll<ThirdPersonCharacterComponent, bm::LocalTransform>());
    RequireForUpdate(entityQuery_);
    RequireForUpdate(characterQuery_);
}

void NavAgentSystem::OnDestroy() {
    navMeshQueiries_.clear();
    navMeshWorld_.reset();
}

void NavAgentSystem::SetNavMesh(std::shared_ptr<const bm::NavMesh> mesh) {
    navMeshQueiries_.clear();
    navMeshWorld_ = std::move(mesh);
}

// The mesh baked beside the map's scene, once per map; a missing or unreadable file is logged
// once and bots go on without paths.
void NavAgentSystem::LoadMapMesh() {
    bm::World& world = GetWorld();
    const bm::EntityQuery data = world.Query<ServerDataComponent>();
    if (data.CalculateEntityCount() != 1) return;
    const std::string name(world.GetComponent<ServerDataComponent>(data.ToEntityArray()[0]).serverQueueName.View());
    if (name == triedMap_) return;
    triedMap_ = name;
    // Only a known map name reaches the file system.
    if (!ParseMap(name)) {
        bm::Log::Warning("[Nav] No navigation mesh for the unknown map '{0}'", name);
        return;
    }
    const auto path = bm::Resources::Default().ContentRoot() / "scenes" / "maps" / (name + ".navmesh");
    auto loaded = bm::NavMesh::LoadFile(path.string());
    if (const auto* error = std::get_if<bm::NavMeshLoadError>(&loaded)) {
        bm::Log::Error("[Nav] Cannot load {0}: {1}; bots will not find paths", path.string(), bm::ToString(*error));
        return;
    }
    SetNavMesh(std::shared_ptr<const bm::NavMesh>(std::move(std::get<std::unique_ptr<bm::NavMesh>>(loaded))));
}

void NavAgentSystem::OnUpdate() {
    bm::World& world = GetWorld();
    if (!navMeshWorld_) LoadMapMesh();

    const std::vector<bm::Entity> entities = entityQuery_.ToEntityArray();
    if (entities.empty()) return;

    std::vector<bm::Entity> targetEntities;
    std::vector<bm::float3> targetPositions;
    for (const bm::Entity character : characterQuery_.ToEntityArray()) {
        if (!world.HasComponent<Health>(character) || world.GetComponent<Health>(character).IsDead()) continue;
        targetEntities.push_back(character);
        targetPositions.push_back(world.GetComponent<bm::LocalTransform>(character).Position);
    }

    targets_.Build(targetEntities, targetPositions);

    const auto now = static_cast<float>(Time().ElapsedTime);
    std::vector<std::unique_ptr<bm::EntityCommandBuffer>> ecbs(entities.size());
    std::vector<bm::JobHandle> jobs;
    for (size_t i = 0; i < entities.size(); ++i) {
        if (navMeshWorld_ && navMeshQueiries_.size() <= i) {
            navMeshQueiries_.push_back(std::make_unique<bm::NavQuery>(*navMeshWorld_, kQueryNodes));
        }
        const bm::Entity entity = entities[i];
        if (entity.IsNull()) continue;
        NavAgentComponent agent = world.GetComponent<NavAgentComponent>(entity);
        if (!agent.querySet) {
            agent.querySet = true;
            world.SetComponent(entity, agent);
        }

        const bm::Entity character = world.GetComponent<ThirdPersonPlayer>(entity).ControlledCharacter;
        if (!world.Exists(character) || !world.HasComponent<Health>(character) || !world.HasComponent<bm::LocalTransform>(character))
            continue;
        if (!(agent.nextPathCalculateTime < now) || world.GetComponent<Health>(character).IsDead()) continue;

        const bm::float3 position = world.GetComponent<bm::LocalTransform>(character).Position;
        const int target =
            targets_.Nearest(position, [&character](const CharacterGrid::Entry& e) { return e.Entity.Index == character.Index; });
        if (target < 0) continue;

        ecbs[i] = std::make_unique<bm::EntityCommandBuffer>();
        CalculatePathJob job;
        job.entity = entity;
        job.agent = agent;
        job.ecb = ecbs[i].get();
        job.query = navMeshWorld_ ? navMeshQueiries_[i].get() : nullptr;
        job.fromPosition = position;
        job.ToPosition = targetPositions[size_t(target)];
        job.ToEntity = targetEntities[size_t(target)];
        job.now = now;
        jobs.push_back(ScheduleJob([job]() mutable { job.Execute(); }));
    }
    for (const bm::JobHandle& job : jobs) job.Complete();
    for (const auto& ecb : ecbs) {
        if (ecb) ecb->Playback(world);
    }
}

}  // namespace game
