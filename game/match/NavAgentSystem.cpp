// Each update: the bots that are due are found across the workers; only then are the living
// characters gathered as candidates, and each due bot's target is the nearest other one (a scan
// for the few due in most updates, a grid searched across the workers for many); then
// the due bots' path searches run on the workers in a few runs, each with its own query and
// command buffer, and the buffers are played back in agent order once all runs are done.
#include "game/match/NavAgentSystem.h"

#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/ecs/ComponentLookup.h"
#include "engine/ecs/EntityCommandBuffer.h"
#include "engine/ecs/Jobs.h"
#include "engine/ecs/Transforms.h"
#include "game/common/Map.h"
#include "game/player/Health.h"
#include "game/player/ThirdPersonCharacterComponent.h"
#include "game/player/ThirdPersonPlayer.h"
#include "game/world/NavAgentComponent.h"
#include "game/world/NavAgentPathJob.h"
#include "game/world/ServerDataComponent.h"

#include <algorithm>
#include <span>
#include <variant>

namespace game {

void NavAgentSystem::OnCreate() {
    // Player entities carry no transform of their own (the character has it), so agents are
    // matched by their navigation component and the player they drive.
    entityQuery_ = GetEntityQuery(bm::QueryDesc().WithAllRW<NavAgentComponent>().WithAll<ThirdPersonPlayer>());
    characterQuery_ = GetEntityQuery(bm::QueryDesc().WithAll<ThirdPersonCharacterComponent, bm::LocalTransform>());
    RequireForUpdate(entityQuery_);
    RequireForUpdate(characterQuery_);
}

void NavAgentSystem::OnDestroy() {
    navMeshQueiries_.reset();
    navMeshWorld_.reset();
}

void NavAgentSystem::SetNavMesh(std::shared_ptr<const bm::NavMesh> mesh) {
    navMeshQueiries_.reset();
    navMeshWorld_ = std::move(mesh);
    if (navMeshWorld_) navMeshQueiries_ = std::make_unique<bm::NavQueryPool>(*navMeshWorld_, kMaxQueries, kQueryNodes);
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

void NavAgentSystem::GatherTargets() {
    targetEntities_.clear();
    targetPositions_.clear();
    // A character's health is in its own chunk: read beside its pose, with no lookup.
    characterQuery_.ForEachChunk([&](const bm::ChunkView& chunk) {
        const std::span<const Health> healths = chunk.GetComponents<Health>();
        if (healths.empty()) return;
        const std::span<const bm::Entity> entities = chunk.Entities();
        const std::span<const bm::LocalTransform> poses = chunk.GetComponents<bm::LocalTransform>();
        chunk.ForEachPassing([&](const int index) {
            if (healths[size_t(index)].IsDead()) return;
            targetEntities_.push_back(entities[size_t(index)]);
            targetPositions_.push_back(poses[size_t(index)].Position);
        });
    });
}

void NavAgentSystem::OnUpdate() {
    bm::World& world = GetWorld();
    if (!navMeshWorld_) LoadMapMesh();
    const int agentCount = entityQuery_.CalculateEntityCount();
    if (agentCount == 0) return;

    const auto now = static_cast<float>(Time().ElapsedTime);
    const auto healths = bm::GetComponentLookup<Health>(world, true);
    const auto transforms = bm::GetComponentLookup<bm::LocalTransform>(world, true);
    requests_.assign(size_t(agentCount), PathRequest{});
    PathRequest* const requests = requests_.data();
    entityQuery_
        .ScheduleParallel([=](const bm::Entity entity, const ThirdPersonPlayer& player, NavAgentComponent& agent,
                              const bm::EntityIndexInQuery index) {
            agent.querySet = true;
            const bm::Entity character = player.ControlledCharacter;
            const Health* health = healths.TryGet(character);
            const bm::LocalTransform* pose = transforms.TryGet(character);
            if (health == nullptr || pose == nullptr) return;
            if (!(agent.nextPathCalculateTime < now) || health->IsDead()) return;
            PathRequest& request = requests[index.Value];
            request.due = true;
            request.entity = entity;
            request.character = character;
            request.agent = agent;
            request.from = pose->Position;
        })
        .Complete();
    due_.clear();
    for (size_t i = 0; i < requests_.size(); ++i) {
        if (requests_[i].due) due_.push_back(static_cast<int>(i));
    }
    // Most updates have a bot or two due and the candidates go unread.
    if (due_.empty()) return;
    ChooseTargets();
    RunPathSearches(now);
}

void NavAgentSystem::ChooseTargets() {
    GatherTargets();
    const bm::Entity* const targetEntities = targetEntities_.data();
    const bm::float3* const targetPositions = targetPositions_.data();
    const auto choose = [&](PathRequest& request, const int target) {
        if (target < 0) {
            request.due = false;
            return;
        }
        request.to = targetPositions[target];
        request.toEntity = targetEntities[target];
    };
    if (due_.size() <= kScannedDue) {
        // The scan the grid stands in for: the first candidate at the smallest distance, other
        // than the bot's own character.
        for (const int i : due_) {
            PathRequest& request = requests_[size_t(i)];
            int best = -1;
            float bestDistance = 0.0f;
            for (size_t t = 0; t < targetEntities_.size(); ++t) {
                if (targetEntities[t].Index == request.character.Index) continue;
                const float distance = glm::distance(request.from, targetPositions[t]);
                if (best < 0 || distance < bestDistance) {
                    best = static_cast<int>(t);
                    bestDistance = distance;
                }
            }
            choose(request, best);
        }
        return;
    }
    targets_.Build(targetEntities_, targetPositions_);
    const CharacterGrid* const grid = &targets_;
    bm::Jobs::ScheduleParallelFor(static_cast<int>(due_.size()), kDuePerJob, [&, grid](const int begin, const int end) {
        for (int k = begin; k < end; ++k) {
            PathRequest& request = requests_[size_t(due_[size_t(k)])];
            const bm::Entity character = request.character;
            choose(request, grid->Nearest(request.from, [character](const CharacterGrid::Entry& e) {
                return e.Entity.Index == character.Index;
            }));
        }
    }).Complete();
}

void NavAgentSystem::RunPathSearches(const float now) {
    due_.clear();
    for (size_t i = 0; i < requests_.size(); ++i) {
        if (requests_[i].due) due_.push_back(static_cast<int>(i));
    }
    if (due_.empty()) return;

    // Contiguous runs of due agents in query order, so playing the runs' buffers back in run order
    // is agent order, whichever worker finished first.
    const int runs = std::min(static_cast<int>(due_.size()), kMaxQueries);
    const auto runCount = static_cast<size_t>(runs);
    // The run lists and buffers are kept from update to update (a played-back buffer is empty).
    std::vector<int>& slots = slots_;
    std::vector<bm::NavQuery*>& queries = queries_;
    std::vector<std::unique_ptr<bm::EntityCommandBuffer>>& ecbs = ecbs_;
    slots.assign(runCount, -1);
    queries.assign(runCount, nullptr);
    while (ecbs.size() < runCount) ecbs.push_back(std::make_unique<bm::EntityCommandBuffer>());
    for (int r = 0; r < runs; ++r) {
        if (navMeshQueiries_) {
            slots[size_t(r)] = navMeshQueiries_->Acquire();
            queries[size_t(r)] = navMeshQueiries_->Get(slots[size_t(r)]);
        }
    }
    const size_t dueCount = due_.size();
    bm::Jobs::ScheduleParallelFor(runs, 1, [&](const int begin, const int end) {
        for (int r = begin; r < end; ++r) {
            const size_t first = dueCount * size_t(r) / runCount;
            const size_t last = dueCount * size_t(r + 1) / runCount;
            for (size_t k = first; k < last; ++k) {
                const PathRequest& request = requests_[size_t(due_[k])];
                CalculatePathJob job;
                job.entity = request.entity;
                job.agent = request.agent;
                job.ecb = ecbs[size_t(r)].get();
                job.query = queries[size_t(r)];
                job.fromPosition = request.from;
                job.ToPosition = request.to;
                job.ToEntity = request.toEntity;
                job.now = now;
                job.Execute();
            }
        }
    }).Complete();

    bm::World& world = GetWorld();
    for (size_t r = 0; r < runCount; ++r) ecbs[r]->Playback(world);
    if (navMeshQueiries_) {
        for (const int slot : slots) navMeshQueiries_->Release(slot);
    }
}

}  // namespace game
