// The server side of ghost replication over plain data: ghosts with their replication record
// (ghost id, spawn tick), owner and per-tick snapshot history; per connection the ticks each
// ghost was sent in and the ticks the client acknowledged; and the snapshot builder, which picks
// ghosts by priority (distance and age) under a byte budget so that a snapshot fits one datagram,
// looking only at the ghosts near each viewer, and despawns on a client the ghosts that left its
// interest. World systems feed it each tick; it knows entities only through the records it is handed.
#pragma once

#include "engine/math/Math.h"
#include "engine/net/GhostIdIndex.h"
#include "engine/net/GhostSnapshotFormat.h"
#include "engine/net/GhostSerializerState.h"
#include "engine/net/NetworkProtocol.h"
#include "engine/net/NetworkTick.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <unordered_map>
#include <vector>

namespace bm {

// One ghost's components for a capture: per layout entry the component (or the first element of
// the buffer), per buffer entry its element count, per replicated enabled bit its value.
struct GhostCaptureView {
    std::span<const void* const> Components;
    std::span<const uint32_t> BufferLengths;
    std::span<const uint8_t> Enabled;
};

class GhostSnapshotServer {
public:
    // Return false to keep the ghost out of this connection's snapshots.
    using RelevancyHook = std::function<bool(int32_t networkId, int32_t ghostId)>;

    explicit GhostSnapshotServer(const GhostCollection& collection);

    // The owner network id is fixed for the ghost's life (0: no owner). Ids of despawned ghosts
    // are given out again once every connection has acknowledged the despawn.
    GhostReference Spawn(int templateIndex, int32_t ownerNetworkId, NetworkTick spawnTick);
    void Despawn(int32_t ghostId);
    bool IsAlive(int32_t ghostId) const;
    int32_t OwnerOf(int32_t ghostId) const;
    void SetPosition(int32_t ghostId, float3 position);
    // Records the ghost's data for tick (call once per ghost per snapshot tick).
    void Capture(int32_t ghostId, NetworkTick tick, const GhostCaptureView& view, const GhostSerializerState& state);

    void AddConnection(int32_t networkId);
    void RemoveConnection(int32_t networkId);
    // The client's newest received snapshot tick and a mask of the ones before it (bit i: tick - i).
    void Acknowledge(int32_t networkId, NetworkTick newest, uint64_t receivedMask);
    void SetRelevancy(RelevancyHook hook) { relevancy_ = std::move(hook); }
    // A connection's own ghost that has waited this many ticks since it was last sent (or was
    // never sent) goes before every other ghost.
    static constexpr int32_t kOwnGhostMaxWaitTicks = 12;
    // Priorities of the ghosts that go before those ranked by age and distance.
    static constexpr float kNeverSentPriority = 1e9f;
    static constexpr float kOwnFirstPriority = 3e9f;

    // Interest by distance from the connection's viewer: a waiting ghost's priority is the ticks
    // since it was last sent times 1 / (1 + distance * DistanceScale), so near ghosts go often and
    // far ones now and then. Ghosts with a position farther than Radius (0: no limit) are not sent
    // to a connection that does not own them, and those the client holds are despawned there
    // within InterestCheckInterval of its snapshots.
    struct Interest {
        float Radius = 0.0f;
        float DistanceScale = 0.05f;
    };
    static constexpr int InterestCheckInterval = 8;
    void SetInterest(const Interest& interest) {
        if (interest.Radius != interest_.Radius) Invalidate();
        interest_ = interest;
    }
    // The collection's layouts changed (its hash did): send filters and zero baselines are built
    // again, and what was captured or acknowledged under the old layouts is forgotten. Spawn and
    // Capture check this themselves; BuildSnapshot, which runs in parallel, does not.
    void SyncWithCollection();

    struct BuildStats {
        int ghostsWritten = 0;
        int ghostsLeftOut = 0;
        int despawnsWritten = 0;
        int despawnsLeftOut = 0;
        // One ghost larger than the budget went alone, past maxBytes.
        bool oversized = false;
        // That ghost did not fit the writer either: nothing was written or changed; build again
        // with a writer of NetworkProtocol::MaxPacketSize.
        bool needsLargerWriter = false;
    };
    // Writes the connection's snapshot for tick (whose data every live ghost has captured) into
    // writer, within maxBytes; when not even the most urgent ghost fits, that ghost goes alone in
    // as much of the writer as it needs. False when the connection is unknown or nothing could be
    // written. Connections may be built in parallel.
    bool BuildSnapshot(int32_t networkId, NetworkTick tick, float3 viewer, size_t maxBytes, DataStreamWriter& writer,
                       BuildStats* stats = nullptr);

    struct SnapshotAck {
        NetworkTick newest;
        uint64_t receivedMask = 0;
    };
    // One connection's part of a tick's snapshots: the acknowledgements it sent since its last
    // build, where its viewer stands, its budget and the storage its snapshot is written into.
    struct SnapshotJob {
        int32_t networkId = 0;
        float3 viewer{};
        size_t maxBytes = 0;
        std::span<const SnapshotAck> acks;
        std::span<uint8_t> buffer;
        // Out: the snapshot's length in buffer (0: none) and how it went.
        size_t length = 0;
        BuildStats stats;
    };
    // Every job's acknowledgements and snapshot for tick, the same bytes and state as Acknowledge
    // and BuildSnapshot called for each job in turn: what all connections share (the interest
    // grid) is built first, then each connection is a job on the worker pool that touches only
    // its own state, and what their acknowledgements release of the shared ghost records (ids to
    // give out again) is applied afterwards in job order. A connection named twice is built once.
    void BuildSnapshots(NetworkTick tick, std::span<SnapshotJob> jobs);
    // The same, with prepare(job index, job) called on the job's worker first: what a job needs
    // of the caller's own per-connection state (viewer, budget, acknowledgements, storage) is
    // filled in there, in parallel, rather than on the calling thread before the build. Each
    // job's networkId must be set beforehand; prepare must not change it.
    using PrepareJob = std::function<void(size_t index, SnapshotJob& job)>;
    void BuildSnapshots(NetworkTick tick, std::span<SnapshotJob> jobs, const PrepareJob& prepare);
    // BuildSnapshots in three steps, for a caller that runs the builds on threads of its own:
    // Begin (on the calling thread, with the worker pool) takes the jobs and builds what all
    // connections share; then BuildRun for each run in [0, RunCount()), in any order and side by
    // side, the first runs the dearest; then End. Nothing else may touch this server meanwhile.
    void BeginSnapshots(NetworkTick tick, std::span<SnapshotJob> jobs);
    size_t RunCount() const { return jobOrder_.size(); }
    void BuildRun(size_t run);
    void EndSnapshots();

    // Prediction of integer members against three baselines; off, every baseline is the newest acked.
    void SetUsePredictedBaseline(bool use) { usePredicted_ = use; }

    // Ghost records held, alive or waiting for their despawn to be acknowledged.
    size_t GhostRecordCount() const { return ghosts_.size() - freeIds_.size(); }
    size_t LiveGhostCount() const { return live_.size(); }

private:
    struct HistorySlot {
        NetworkTick tick;
        std::vector<uint8_t> blob;
    };
    struct Ghost {
        bool alive = false;
        int templateIndex = 0;
        int32_t owner = 0;
        uint32_t spawnTick = 0;
        std::vector<HistorySlot> history;  // ring by tick index
        // The newest tick captured, and the newest whose data differed from the capture before.
        NetworkTick lastCaptured;
        NetworkTick lastChanged;
        size_t liveIndex = 0;              // in live_
        int pendingDespawns = 0;           // connections yet to acknowledge the despawn
    };
    struct ConnectionGhost {
        NetworkTick acked[3];  // the newest acknowledged ticks it was sent in, newest first
        bool everSent = false;
        // The full record that (re)started the client's copy: acknowledgements of older
        // snapshots name data the client has dropped.
        NetworkTick firstSent;
        int32_t scopeIndex = -1;  // in Connection::inScope
    };
    // What every candidate scan reads is kept apart and small (a bit per ghost, or its last
    // send), so that a connection's scan stays in cache.
    struct ConnectionGhostWait {
        NetworkTick lastSent;
    };
    struct Despawned {
        int32_t ghostId = 0;
        uint32_t spawnTick = 0;
        NetworkTick lastSent;
    };
    struct SentGhost {
        int32_t ghostId = 0;
        uint32_t spawnTick = 0;
    };
    // What one snapshot carried, until its acknowledgement (or the end of the window) is seen.
    struct SentSnapshot {
        NetworkTick tick;
        bool settled = true;
        std::vector<SentGhost> ghosts;
        std::vector<SentGhost> despawns;
    };
    struct Connection {
        int32_t networkId = 0;
        NetworkTick newestAck;
        uint64_t ackMask = 0;
        std::vector<ConnectionGhost> ghosts;  // by ghost id - 1
        std::vector<ConnectionGhostWait> waits;  // by ghost id - 1
        // Bits by ghost id - 1. current: the client holds the ghost's newest captured data (it
        // was acknowledged in a snapshot and has not changed since); leaving: it left the interest
        // radius and is despawned on the client, and not sent until that is acknowledged.
        std::vector<uint64_t> current;
        std::vector<uint64_t> leaving;
        // The newest change set taken out of `current`: its tick and version.
        NetworkTick currentThrough;
        uint64_t currentVersion = 0;
        std::vector<Despawned> despawns;
        std::vector<SentSnapshot> sent;  // ring by tick index, HistoryLength long
        uint64_t unsettled = 0;  // bit per slot of sent: not settled yet
        static_assert(GhostSnapshotLimits::HistoryLength <= 64);
        // Ghosts the client holds (sent since their spawn or last despawn) that may leave its interest.
        std::vector<int32_t> inScope;
        // Ghosts written last time: where the next snapshot's search for what fits starts; and
        // the priority below which its candidates are only counted at first.
        size_t lastWritten = 0;
        float pickFloor = 0.0f;
        // Snapshots until the next full look at the ghosts in range (and check of the held ones
        // against the radius), and what the last one found best but did not send, by ghost id;
        // shortlistRest: how many more candidates it found.
        int scanCountdown = 0;
        std::vector<int32_t> shortlist;
        size_t shortlistRest = 0;
        bool shortlistValid = false;
        uint64_t scanVersion = 0;  // the change set of the last full look
        // How far into the despawn log (counted from its first entry ever) this connection is.
        uint64_t logApplied = 0;
    };
    // A ghost's despawn as every connection learns of it, on its own next build or acknowledgement.
    struct DespawnLogEntry {
        int32_t ghostId = 0;
        uint32_t spawnTick = 0;
    };
    // The ghosts captured for one tick, bucketed by position on the ground plane (cells of a
    // quarter of the interest radius) so that each connection visits only the cells its circle reaches.
    struct GridEntry {
        int32_t ghostId = 0;
        int32_t owner = 0;
        float3 position{};
        bool hasPosition = false;
    };
    // The ghosts whose data changed in the captures of the ticks (from, to], as a grid found them.
    struct ChangeSet {
        NetworkTick from, to;
        uint64_t version = 0;  // rises with every grid built
        std::vector<uint64_t> bits;  // by ghost id - 1
        std::vector<int32_t> added;  // in a grid for the first time
    };
    // A list of grid entries field by field, for the scans that test a run of them four at a time.
    struct GridLanes {
        std::vector<float> x, y, z;
        std::vector<int32_t> ghostId, owner;
        std::vector<int32_t> positioned;  // ~0: has a position; 0: none
        void Resize(size_t count) {
            for (std::vector<float>* v : {&x, &y, &z}) v->resize(count);
            for (std::vector<int32_t>* v : {&ghostId, &owner, &positioned}) v->resize(count);
        }
        void Set(size_t at, const GridEntry& e) {
            x[at] = e.position.x;
            y[at] = e.position.y;
            z[at] = e.position.z;
            ghostId[at] = e.ghostId;
            owner[at] = e.owner;
            positioned[at] = e.hasPosition ? ~0 : 0;
        }
    };
    struct InterestGrid {
        float originX = 0, originZ = 0, cellSize = 1;
        int cellsX = 0, cellsZ = 0;
        std::vector<uint32_t> cellStart;  // cellsX * cellsZ + 1 offsets into placed
        std::vector<GridEntry> placed;
        // Without a position or with no radius: visited by every connection.
        std::vector<GridEntry> everywhere;
        // The owned ones among those, by owner: a connection's own are found without a walk.
        std::vector<GridEntry> ownedEverywhere;
        // placed and everywhere again, as the scans without a relevancy hook read them.
        GridLanes placedLanes, everywhereLanes;
        // Owned ghosts with a position, by owner: sent to the owner wherever they are.
        std::vector<GridEntry> owned;
        // Where each ghost's entry is, by ghost id - 1: its index in placed, or -2 - its index
        // in everywhere; -1: not captured for the grid's tick (or not alive).
        std::vector<int32_t> at;
        const GridEntry* Entry(int32_t ghostId) const {
            const int32_t i = at[static_cast<size_t>(ghostId - 1)];
            if (i >= 0) return &placed[static_cast<size_t>(i)];
            return i == -1 ? nullptr : &everywhere[static_cast<size_t>(-2 - i)];
        }
    };
    struct Candidate {
        // Left unset: a full look grows its storage ahead of the writes that fill it.
        Candidate() {}
        Candidate(int32_t id, float p) : ghostId(id), priority(p) {}
        int32_t ghostId;
        float priority;
    };

    // Where each ghost stands, by ghost id - 1, apart from the records: every connection's
    // interest check walks it, so it is kept small.
    // So is what the grid reads of each ghost: the tick of its last capture and of its last change.
    struct Spot {
        float3 position{};
        int32_t owner = 0;
        bool hasPosition = false;
        bool alive = false;
        bool gridded = false;  // has been in a grid
        uint32_t captured = 0;  // the raw tick of the last capture; 0: none since the layouts changed
        NetworkTick lastChanged;  // as the record's
        uint32_t spawnTick = 0;   // as the record's
    };

    const HistorySlot* Find(const Ghost& g, NetworkTick tick) const;
    bool IsAcked(const Connection& c, NetworkTick tick) const;
    Connection* FindConnection(int32_t networkId);
    // The workers capture side by side, each ghost invalidating: a store to the shared line from
    // each of them on every ghost would hand it from core to core, so only one that changes it
    // is made.
    void Invalidate() {
        if (gridTick_.load(std::memory_order_relaxed) != 0) gridTick_.store(0, std::memory_order_relaxed);
    }
    // Builds the grid for tick unless it is current; safe to call from parallel builds, where
    // onWorkers must be false (it builds the grid in parts on the worker pool).
    const InterestGrid& GridFor(NetworkTick tick, bool onWorkers = false);
    void BuildGrid(NetworkTick tick, bool onWorkers);
    // Takes the changes the grids recorded since the connection last looked out of its current
    // bits; woke: the ghosts whose bit that cleared.
    void ForgetChanged(Connection& c, std::vector<int32_t>& woke);
    void AddToScope(Connection& c, int32_t ghostId);
    void RemoveFromScope(Connection& c, int32_t ghostId);
    // Queues the despawn of every ghost the client holds that is now outside its interest.
    void DespawnOutOfInterest(Connection& c, float3 viewer);
    // Ghost ids whose despawn a connection's acknowledgement settled: the shared records they
    // hold are released after the connection's own state has changed.
    using Released = std::vector<int32_t>;
    // Brings the connection's tables up to the ghosts spawned and despawned since it last looked:
    // a despawned ghost the client holds is queued to go, any other releases its id at once.
    void ApplyLog(Connection& c, Released& released);
    // Drops the log entries every connection has applied.
    void TrimLog();
    void AcknowledgeConnection(Connection& c, NetworkTick newest, uint64_t receivedMask, Released& released);
    void Settle(Connection& c, SentSnapshot& snapshot, Released& released);
    void ForgetDespawn(int32_t ghostId);
    // Whether the connection's next build looks at every ghost in range, rather than at its shortlist.
    bool LooksFully(const Connection& c) const {
        return c.scanCountdown <= 0 || !c.shortlistValid || changes_.empty() || changes_.front().version > c.scanVersion + 1;
    }
    bool BuildFor(Connection& c, NetworkTick tick, float3 viewer, size_t maxBytes, DataStreamWriter& writer, BuildStats& st);
    // One ghost's baselines and data bits for one snapshot: a build tries several sets of ghosts,
    // and a ghost's data does not depend on its neighbours, so each is encoded once.
    struct EncodedGhost {
        NetworkTick base[3];
        int found = 0;
        size_t byteOffset = 0;  // in EncodeCache::bytes
        size_t bits = 0;
        bool fits = true;  // false: larger than the whole writer
    };
    struct EncodeCache {
        std::vector<uint8_t> bytes;
        std::vector<EncodedGhost> ghosts;
        std::vector<int32_t> indexById;  // by ghost id - 1; -1: not encoded yet
        std::vector<int32_t> touched;
        std::vector<uint8_t> scratch;
        std::vector<uint8_t> predicted;
        void Reset(size_t ghostCount);
    };
    const EncodedGhost& Encode(const Connection& c, NetworkTick tick, int32_t ghostId, size_t capacity,
                               EncodeCache& cache) const;
    // Writes the chosen ghosts (in id order) while they fit; returns how many went in.
    size_t WriteGhosts(const Connection& c, NetworkTick tick, std::span<const Candidate> chosen, size_t budgetBits,
                       DataStreamWriter& writer, EncodeCache& cache) const;
    // How many of the chosen WriteGhosts would write after startBits, the same ghosts, without writing.
    size_t CountGhosts(const Connection& c, NetworkTick tick, std::span<const Candidate> chosen, size_t startBits,
                       size_t budgetBits, size_t capacity, EncodeCache& cache) const;
    // Picks the despawns that fit budgetBits, the longest unsent first; returns their indices in
    // c.despawns in rising ghost id order.
    void ChooseDespawns(const Connection& c, size_t budgetBits, std::vector<size_t>& picked) const;

    // One ghost's bits for one tick against one set of baselines, coded by the first connection
    // that needed them and read by the others: per ghost, for its owner and for everyone else.
    // state: the tick (raw) << 2 | kSharedBusy while it is coded, | kSharedReady once it is.
    static constexpr uint64_t kSharedBusy = 1, kSharedReady = 2;
    static constexpr size_t kSharedEncodingCapacity = NetworkProtocol::MaxPacketSize;
    struct SharedEncoding {
        SharedEncoding() = default;
        // Copied only while no build runs (the table grows as ghosts spawn): what it held is dropped.
        SharedEncoding(const SharedEncoding&) {}
        SharedEncoding& operator=(const SharedEncoding&) {
            state.store(0, std::memory_order_relaxed);
            return *this;
        }
        std::atomic<uint64_t> state{0};
        NetworkTick base[3];
        int found = 0;
        bool fits = false;
        size_t bits = 0;
        std::vector<uint8_t> bytes;
    };
    void ForgetSharedEncodings(int32_t ghostId) {
        for (size_t k = 0; k < 2; ++k)
            sharedEncodings_[static_cast<size_t>(ghostId - 1) * 2 + k].state.store(0, std::memory_order_relaxed);
    }

    const GhostCollection& collection_;
    uint64_t collectionHash_ = 0;
    std::vector<Ghost> ghosts_;      // by ghost id - 1
    std::vector<Spot> spots_;        // by ghost id - 1
    // Where each ghost stands as the check of the ghosts a client holds reads it, half a spot:
    // key is the owner, or kNone while the ghost has no position.
    struct Place {
        static constexpr int32_t kNone = INT32_MIN;
        float3 position{};
        int32_t key = kNone;
    };
    std::vector<Place> places_;      // by ghost id - 1
    mutable std::vector<SharedEncoding> sharedEncodings_;  // by (ghost id - 1) * 2 + owner's
    std::vector<int32_t> live_;      // ids of the ghosts alive, in no order
    std::vector<int32_t> freeIds_;   // ids to give out again
    // The live ghosts that have an owner, by owner and then id: the grid's owned lists in order.
    std::vector<int32_t> ownedIds_;
    bool OwnedBefore(int32_t a, int32_t b) const {
        const int32_t ownerA = ghosts_[static_cast<size_t>(a - 1)].owner, ownerB = ghosts_[static_cast<size_t>(b - 1)].owner;
        return ownerA != ownerB ? ownerA < ownerB : a < b;
    }
    std::vector<DespawnLogEntry> log_;
    uint64_t logBase_ = 0;  // the index of log_[0] among every entry ever logged
    std::vector<Connection> connections_;
    GhostIdIndex connectionIndex_;  // network id -> index in connections_
    InterestGrid grid_;
    // One run of ghost ids as the grid is built from it, in parts on the workers; kept for its storage.
    struct GridPart {
        size_t begin = 0, end = 0;  // slots (ghost id - 1)
        std::vector<GridEntry> placed, everywhere;
        std::vector<int32_t> added;
        std::vector<uint32_t> cells;  // each placed entry's cell
        std::vector<uint32_t> next;   // per cell: its count, then where its next entry goes
        float minX = 0, minZ = 0, maxX = 0, maxZ = 0;
        bool any = false;
        size_t everywhereAt = 0;
        // The run of ownedIds_ it takes, and where its entries go in the owned lists.
        size_t ownedBegin = 0, ownedEnd = 0, ownedAt = 0, ownedEverywhereAt = 0;
    };
    std::vector<GridPart> gridParts_;
    std::vector<uint8_t> gridKind_;  // by ghost id - 1: in none of the grid's lists, placed or everywhere
    std::vector<ChangeSet> changes_;  // the newest last, HistoryLength at most
    uint64_t changesVersion_ = 0;
    std::mutex gridMutex_;
    std::atomic<uint32_t> gridTick_{0};  // the tick grid_ holds; 0: stale
    RelevancyHook relevancy_;
    // The build under way: its tick, its jobs and whether a snapshot can be built at all.
    NetworkTick buildTick_;
    std::span<SnapshotJob> buildJobs_;
    bool buildable_ = false;
    Interest interest_;
    bool usePredicted_ = true;
    GhostSendFilters filters_;  // per template: [interpolating, owner]
    std::vector<std::vector<uint8_t>> zeroBlobs_;
    // BuildSnapshots' storage, kept from tick to tick.
    std::vector<Connection*> jobTargets_;
    std::vector<uint8_t> jobTaken_;
    std::vector<uint32_t> jobOrder_;  // the jobs in the order they are taken
    std::vector<uint32_t> jobLater_;
    std::vector<Released> jobReleased_;
};

}  // namespace bm
