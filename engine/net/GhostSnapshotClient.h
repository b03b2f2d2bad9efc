// The client side of ghost replication over plain data: reads snapshot packets (every byte
// bounds-checked; a malformed packet changes nothing and is dropped), keeps each spawned ghost's
// recent snapshot data by tick for the baselines the server may use, and tells world code which
// ghosts spawned and despawned and what to acknowledge.
#pragma once

#include "engine/net/GhostIdIndex.h"
#include "engine/net/GhostSnapshotFormat.h"
#include "engine/net/GhostSerializerState.h"
#include "engine/net/NetworkTick.h"

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace bm {

class GhostSnapshotClient {
public:
    struct Ghost {
        GhostReference id;
        int templateIndex = 0;
        int32_t owner = 0;
        bool predicted = false;  // owned by this client
        NetworkTick newestTick;
        // Bit i: the data of newestTick - i is held.
        uint64_t heldMask = 0;
        struct Slot {
            NetworkTick tick;
            std::vector<uint8_t> blob;
        };
        std::vector<Slot> history;  // ring by tick index

        // The data of tick, or null when it is not (or no longer) held.
        const std::vector<uint8_t>* At(NetworkTick tick) const;
        const std::vector<uint8_t>* Newest() const { return At(newestTick); }
        // The newest tick at or before tick whose data is held; invalid when there is none.
        NetworkTick HeldAtOrBefore(NetworkTick tick) const;
    };

    using SpawnHook = std::function<void(const Ghost&)>;
    using DespawnHook = std::function<void(const Ghost&)>;

    GhostSnapshotClient(const GhostCollection& collection, int32_t networkId);

    void OnSpawn(SpawnHook hook) { onSpawn_ = std::move(hook); }
    void OnDespawn(DespawnHook hook) { onDespawn_ = std::move(hook); }

    // Applies one snapshot packet. False for a malformed or stale one, of which nothing is applied.
    bool Receive(std::span<const uint8_t> packet);
    // The collection's layouts changed (its hash did): filters and zero baselines are built
    // again and the data held under the old layouts is dropped. Receive checks this itself.
    void SyncWithCollection();

    const Ghost* Find(int32_t ghostId) const { return ghosts_.Find(ghostId); }
    // In no particular order; a spawn or despawn may move the others.
    const GhostIdTable<Ghost>& Ghosts() const { return ghosts_; }
    NetworkTick NewestSnapshotTick() const { return newestTick_; }
    // Bit i: the snapshot of NewestSnapshotTick() - i was applied.
    uint64_t ReceivedMask() const { return receivedMask_; }
    int MalformedPackets() const { return malformed_; }
    // Snapshots that arrived after a newer one and were left unapplied.
    int StalePackets() const { return stale_; }

private:
    struct Decoded {
        int32_t ghostId = 0;
        bool full = false;
        int templateIndex = 0;
        uint32_t spawnTick = 0;
        int32_t owner = 0;
        std::vector<uint8_t> blob;
    };
    // Into despawns_ and the first decodedCount_ of decoded_.
    bool Decode(std::span<const uint8_t> packet, NetworkTick& tick, bool& stale);
    // Takes the blob's storage and hands the slot's old storage back in its place.
    static void Store(Ghost& g, NetworkTick tick, std::vector<uint8_t>& blob);

    const GhostCollection& collection_;
    int32_t networkId_ = 0;
    GhostIdTable<Ghost> ghosts_;
    // Staging of one packet, kept with their capacity so that receiving allocates nothing once
    // the ghosts' histories are filled.
    std::vector<int32_t> despawns_;
    std::vector<Decoded> decoded_;
    size_t decodedCount_ = 0;
    std::vector<uint8_t> predicted_;
    GhostSendFilters filters_;
    std::vector<std::vector<uint8_t>> zeroBlobs_;
    uint64_t collectionHash_ = 0;
    NetworkTick newestTick_;
    uint64_t receivedMask_ = 0;
    int malformed_ = 0;
    int stale_ = 0;
    SpawnHook onSpawn_;
    DespawnHook onDespawn_;
};

}  // namespace bm
