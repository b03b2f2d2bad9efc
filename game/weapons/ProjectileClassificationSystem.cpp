// Matching the server's projectiles with the client's predicted ones by spawn id.
#include "game/weapons/ProjectileClassificationSystem.h"

#include "engine/net/GhostCollectionStore.h"
#include "engine/net/NetworkStreamConnection.h"
#include "game/weapons/ProjectileSpawnId.h"

namespace game {

namespace {

// Resolves the weapon named in a snapshot to the client's own entity for that ghost.
class ReceivedGhosts : public bm::GhostEntityMap {
public:
    // Keeps a reference only, so the map must not outlive the receive system; ReadSpawnId uses it
    // as a local.
    explicit ReceivedGhosts(const bm::GhostReceiveSystem& receive) : receive_(receive) {}
    // Reading a snapshot needs only the way from ghost to entity, so the opposite lookup reports
    // nothing.
    bool TryGetGhost(bm::Entity, bm::GhostReference&) const override { return false; }
    bm::Entity FindSpawnedGhost(bm::GhostReference ghost) const override { return receive_.FindSpawnedGhost(ghost); }

private:
    const bm::GhostReceiveSystem& receive_;
};

// The spawn id the ghost's newest snapshot holds; false when its template replicates none.
bool ReadSpawnId(const bm::GhostCollectionStore& store, const bm::GhostReceiveSystem& receive,
                 const bm::GhostSnapshotClient::Ghost& ghost, ProjectileSpawnId& out) {
    const std::vector<uint8_t>* blob = ghost.Newest();
    // The template index comes with the ghost and is checked before it selects a layout; a ghost
    // without a snapshot has nothing to read.
    if (blob == nullptr || ghost.templateIndex < 0 || ghost.templateIndex >= store.TemplateCount()) return false;
    const bm::GhostTemplateLayout& layout = store.Collection().Layout(ghost.templateIndex);
    const std::vector<bm::TypeIndex>& types = store.EntryTypes(ghost.templateIndex);
    const ReceivedGhosts ghosts(receive);
    const bm::GhostSerializerState state{&ghosts};
    // Layout entries and their types are parallel lists, matched by index; the loop stops at the
    // shorter one.
    for (size_t i = 0; i < layout.Entries.size() && i < types.size(); ++i) {
        const bm::GhostLayoutEntry& entry = layout.Entries[i];
        if (types[i] != bm::TypeIndexOf<ProjectileSpawnId>() || entry.IsBuffer) continue;
        // The record must lie wholly inside the snapshot: an offset of 24 with a size of 12 needs
        // at least 36 bytes, otherwise the read is refused.
        const size_t end = size_t(entry.RecordOffset) + size_t(entry.Serializer->SnapshotSize);
        if (end > blob->size()) return false;
        const uint8_t* record = blob->data() + entry.RecordOffset;
        // The same record is passed for both snapshot arguments, so the id comes from this one
        // snapshot. The state lets the serializer turn the weapon's ghost reference into a local
        // entity, which makes it comparable with local spawn ids.
        entry.Serializer->Functions.CopyFromSnapshot(state, &out, 0.0f, 0, record, record);
        return true;
    }
    return false;
}

}  // namespace

void ProjectileClassificationSystem::OnCreate() {
    RequireForUpdate<bm::NetworkId>();
    RequireForUpdate<bm::GhostCollectionData>();
    RequireForUpdate(GetEntityQuery(bm::QueryDesc().WithAll<ProjectileSpawnId>()));
}

void ProjectileClassificationSystem::OnUpdate() {
    // A set receive_ means that the classifier is already installed. Until the receive system is
    // found, each update tries again.
    if (receive_ != nullptr) return;
    receive_ = GetWorld().GetExistingSystem<bm::GhostReceiveSystem>();
    if (receive_ == nullptr) return;
    // The callback captures this system by pointer, so OnDestroy has to remove it before the
    // system goes away.
    receive_->SetPredictedSpawnClassifier(
        [this](bm::World& world, const bm::GhostSnapshotClient::Ghost& ghost, std::span<const bm::Entity> candidates) {
            return Classify(world, ghost, candidates);
        });
}

void ProjectileClassificationSystem::OnDestroy() {
    // Replaces the classifier with an empty one, so that the receive system no longer holds a
    // callback into this object.
    if (receive_ != nullptr) receive_->SetPredictedSpawnClassifier({});
    receive_ = nullptr;
}

// Reads the arriving ghost's spawn id once, then searches the candidates for an equal one. Null
// means no match, whether the store is absent, the id cannot be read or no candidate fits.
bm::Entity ProjectileClassificationSystem::Classify(bm::World& world, const bm::GhostSnapshotClient::Ghost& ghost,
                                                    std::span<const bm::Entity> candidates) const {
    const bm::GhostCollectionStore* store = world.GetSingleton<bm::GhostCollectionData>().Store;
    if (store == nullptr || receive_ == nullptr) return bm::Entity::Null;
    ProjectileSpawnId arrived;
    if (!ReadSpawnId(*store, *receive_, ghost, arrived)) return bm::Entity::Null;
    // Newest first: the projectile most recently fired is the likeliest to be arriving.
    for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
        ProjectileSpawnId local;
        // Candidates without a spawn id are passed over. With one weapon's ids 4, 5, 6 and an
        // arriving 5, the loop rejects 6 and returns the entity holding 5.
        if (world.TryGetComponent(*it, local) && local.IsSame(arrived)) return *it;
    }
    return bm::Entity::Null;
}

}  // namespace game
