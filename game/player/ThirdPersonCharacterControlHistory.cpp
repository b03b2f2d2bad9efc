// Recording and restoring the predicted characters' control around rollbacks.
#include "game/player/ThirdPersonCharacterControlHistory.h"

#include "engine/ecs/World.h"
#include "engine/net/GhostComponents.h"
#include "engine/net/NetworkTime.h"

namespace game {

// Keeps recent control and body states per character in a ring indexed by tick, so that a
// rolled-back client can resume from what it had at the snapshot's tick. The record system fills
// the ring with the simulated characters' state at the current server tick, and the rollback
// system reads it through the recorder's History. Ticks kTicks apart share a slot, so the newer
// one replaces the older.
void ThirdPersonCharacterControlHistory::Record(bm::Entity character, bm::NetworkTick tick, const State& state) {
    if (!tick.IsValid()) return;
    entries_[character][tick.TickIndexForValidTick() % kTicks] = Entry{tick, state};
}

bool ThirdPersonCharacterControlHistory::Find(bm::Entity character, bm::NetworkTick tick, State& state) const {
    const auto found = entries_.find(character);
    if (found == entries_.end() || !tick.IsValid()) return false;
    const Entry& entry = found->second[tick.TickIndexForValidTick() % kTicks];
    // The slot may hold another tick, since t and t + kTicks land in the same place; the stored
    // tick tells them apart, and on a mismatch the caller's state is left untouched.
    if (entry.tick != tick) return false;
    state = entry.state;
    return true;
}

void ThirdPersonCharacterControlRecordSystem::OnCreate() {
    characters_ = GetEntityQuery(
        bm::QueryDesc().WithAll<ThirdPersonCharacterControl, bm::CharacterBody, bm::PredictedGhost, bm::Simulate>());
    RequireForUpdate<bm::NetworkTime>();
}

void ThirdPersonCharacterControlRecordSystem::OnUpdate() {
    bm::World& world = GetWorld();
    const bm::NetworkTick tick = world.GetSingleton<bm::NetworkTime>().ServerTick;
    for (const bm::Entity e : characters_.ToEntityArray())
        History.Record(e, tick, {world.GetComponent<ThirdPersonCharacterControl>(e), world.GetComponent<bm::CharacterBody>(e)});
}

void ThirdPersonCharacterControlRollbackSystem::OnCreate() {
    characters_ = GetEntityQuery(bm::QueryDesc().WithAll<ThirdPersonCharacterControl, bm::CharacterBody, bm::PredictedGhost>());
}

void ThirdPersonCharacterControlRollbackSystem::OnUpdate() {
    bm::World& world = GetWorld();
    auto* recorder = world.GetExistingSystem<ThirdPersonCharacterControlRecordSystem>();
    if (recorder == nullptr) return;
    // Drops the rings of entities that no longer exist, so the map does not grow as characters
    // come and go.
    recorder->History.Prune([&world](bm::Entity e) { return world.Exists(e); });
    for (const bm::Entity e : characters_.ToEntityArray()) {
        const bm::PredictedGhost ghost = world.GetComponent<bm::PredictedGhost>(e);
        // Only a character standing at its snapshot tick was rolled back this frame.
        if (!ghost.AppliedTick.IsValid() || ghost.PredictedTick != ghost.AppliedTick) continue;
        ThirdPersonCharacterControlHistory::State state;
        // With no record for that tick, the character keeps its present control and body.
        if (!recorder->History.Find(e, ghost.AppliedTick, state)) continue;
        // Control is not replicated, so the snapshot cannot bring it back and it has to come from
        // the record.
        world.SetComponent(e, state.control);
        // The snapshot's velocity and grounding stand; the rest is what this client had.
        const bm::CharacterBody snapshot = world.GetComponent<bm::CharacterBody>(e);
        state.body.RelativeVelocity = snapshot.RelativeVelocity;
        state.body.IsGrounded = snapshot.IsGrounded;
        world.SetComponent(e, state.body);
    }
}

}  // namespace game
