// Client: reads the server's snapshots and keeps the world's ghosts in step with them. It spawns
// ghosts from the templates (predicted for the ghosts this client owns, interpolated for the
// rest, each stripped to its kind's components), keeps the spawned-ghost map that entity
// references resolve through, applies each interpolated ghost's earlier of its two newest
// snapshots and each predicted ghost's newest, rolls predicted ghosts back to their last
// snapshot and asks the predicted group to re-simulate from there, matches the client's own
// predicted spawns with the server's copies, and acknowledges what it applied. A thin client
// keeps every ghost's data (its acknowledgements and the server's baselines need it) but spawns
// only the ghosts it owns and neither backs them up nor rolls them back.
#pragma once

#include "engine/ecs/SystemBase.h"
#include "engine/net/GhostIdIndex.h"
#include "engine/net/GhostSnapshotClient.h"
#include "engine/net/NetworkStreamReceiveSystem.h"
#include "engine/net/NetworkTimeSystem.h"
#include "engine/net/NetworkWorlds.h"
#include "engine/net/NetworkReceiveSystemGroup.h"
#include "engine/net/PredictedSimulationSystemGroup.h"

#include <array>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace bm {

class GhostCollectionStore;

class GhostReceiveSystem : public SystemBase {
public:
    // Ticks a predicted spawn may wait for the server's copy (matching by default within as many
    // ticks of the server's spawn tick), counted in received snapshot ticks.
    static constexpr int32_t PredictedSpawnWindow = 8;
    // Predicted ghosts whose last snapshot is further behind the predicted tick are not rolled back.
    static constexpr int32_t MaxRollbackTicks = 64;

    // Picks the client's predicted spawn that a newly arrived predicted ghost is (Null: none, a
    // new entity is spawned). Candidates are entities with PredictedGhostSpawn of the same template.
    using PredictedSpawnClassifier =
        std::function<Entity(World&, const GhostSnapshotClient::Ghost&, std::span<const Entity> candidates)>;

    static void Declare(SystemDeclaration& d) {
        d.InGroup<NetworkReceiveSystemGroup>().UpdateAfter<NetworkTimeSystem>().RunsIn(kClientWorlds);
    }
    void OnCreate() override;
    void OnUpdate() override;
    void OnDestroy() override;

    void SetPredictedSpawnClassifier(PredictedSpawnClassifier classifier) { classifier_ = std::move(classifier); }
    // The local entity of a ghost; Null until it has spawned here with that spawn tick.
    Entity FindSpawnedGhost(GhostReference ghost) const { return map_.FindSpawnedGhost(ghost); }
    // Null before the first connection.
    const GhostSnapshotClient* Client() const { return client_.get(); }

private:
    struct ReferencesSeen {
        static constexpr uint32_t Capacity = 4;
        uint32_t count = 0;
        bool overflowed = false;
        std::array<GhostReference, Capacity> ghosts{};
        std::array<Entity, Capacity> entities{};
    };
    struct Spawned {
        Entity entity;
        GhostReference id;
        int templateIndex = 0;
        bool predicted = false;
        NetworkTick appliedTick;
        std::vector<uint8_t> backup;  // the fixed-size components, as they were after the snapshot
        // Interpolated ghosts (and a thin client's own): where the entity was when appliedTick's
        // data was written, at which change version, and the written components' columns there.
        // Null: not known, applied again every frame.
        const Chunk* appliedChunk = nullptr;
        uint32_t appliedVersion = 0;
        uint32_t appliedSlotCount = 0;
        std::array<int16_t, 24> appliedSlots{};
        // The ghost references the data resolved, and to what.
        ReferencesSeen references;
    };
    class SpawnedMap : public GhostEntityMap {
    public:
        explicit SpawnedMap(const GhostIdTable<Spawned>& spawned) : spawned_(spawned) {}
        bool TryGetGhost(Entity, GhostReference&) const override { return false; }
        Entity FindSpawnedGhost(GhostReference ghost) const override;
        // While set, every lookup is noted there.
        void Record(ReferencesSeen* seen) { recording_ = seen; }

    private:
        const GhostIdTable<Spawned>& spawned_;
        ReferencesSeen* recording_ = nullptr;
    };

    void Reset(int32_t networkId);
    void DespawnAll();
    void Spawn(GhostCollectionStore& store, const GhostSnapshotClient::Ghost& ghost);
    Entity ClassifyPredictedSpawn(const GhostSnapshotClient::Ghost& ghost);
    void TrackPredictedSpawns();
    void ExpirePredictedSpawns();
    // The snapshot tick interpolated ghosts show.
    NetworkTick ShownTick() const;
    void Apply(GhostCollectionStore& store);
    void ApplyBlob(GhostCollectionStore& store, const Spawned& s, std::span<const uint8_t> blob);
    // Whether nothing has written the components an interpolated ghost's snapshot data went
    // into since it was applied (a structural change or a write to a chunk-mate counts too).
    bool UntouchedSinceApplied(const Spawned& s) const;
    void RememberApplied(GhostCollectionStore& store, Spawned& s);
    void Backup(GhostCollectionStore& store, Spawned& s);
    void RestoreFromBackup(GhostCollectionStore& store, const Spawned& s);
    void SendAck(NetworkStream& stream, NetworkStream::Connection& connection);

    std::unique_ptr<GhostSnapshotClient> client_;
    int32_t networkId_ = 0;
    int templates_ = 0;
    uint64_t collectionHash_ = 0;
    GhostIdTable<Spawned> spawned_;
    SpawnedMap map_{spawned_};
    std::vector<int32_t> newGhosts_;
    std::vector<Entity> gone_;
    // Per template: the send filter for [an interpolated ghost, a ghost this client owns].
    GhostSendFilters filters_;
    PredictedSpawnClassifier classifier_;
    EntityQuery untrackedSpawns_, predictedSpawns_;
    bool missingTemplateLogged_ = false;
    bool thinClient_ = false;
};

}  // namespace bm
