// Server weapon swaps.
#include "game/match/ServerWeaponSwapSystem.h"

#include "engine/core/Log.h"
#include "engine/ecs/BeginSimulationEntityCommandBufferSystem.h"
#include "engine/ecs/BuiltinComponents.h"
#include "engine/net/GhostComponents.h"
#include "engine/net/NetworkStreamConnection.h"
#include "engine/net/RpcCommandRequest.h"
#include "game/common/GameResources.h"
#include "game/common/GameResourcesWeapon.h"
#include "game/match/ServerGameSystem.h"
#include "game/player/ThirdPersonPlayer.h"
#include "game/weapons/ActiveWeapon.h"
#include "game/weapons/PlayerWeaponChangeRequest.h"
#include "game/weapons/WeaponSwapConfirmation.h"

namespace game {

// Replaces the weapon of a character when its client sends a change request. OnUpdate follows each
// request from its connection to the joined player and the controlled character, drops those with
// a broken link or too soon after the last swap, and hands the rest to ProcessWeaponSwap. That
// method works on a local copy of ActiveWeapon, and a changed Entity in the copy tells OnUpdate
// that the swap was made. swappedThisUpdate_ guards a single update and lastSwapTime_ the time
// between updates. The system runs only while GameResources exists.
void ServerWeaponSwapSystem::OnCreate() {
    requests_ = GetEntityQuery(bm::QueryDesc().WithAll<PlayerWeaponChangeRequest, bm::ReceiveRpcCommandRequest>());
    RequireForUpdate<GameResources>();
}

void ServerWeaponSwapSystem::OnUpdate() {
    bm::World& world = GetWorld();
    // Without the command buffer singleton nothing is consumed, so the requests wait for a later
    // update.
    if (requests_.IsEmpty() || !world.HasSingleton<bm::BeginSimulationEntityCommandBufferSystem::Singleton>()) return;
    bm::EntityCommandBuffer& ecb =
        world.GetSingleton<bm::BeginSimulationEntityCommandBufferSystem::Singleton>().CreateCommandBuffer();
    const double now = world.Time().ElapsedTime;
    swappedThisUpdate_.clear();
    // Characters gone since their last swap need no cool-down any more.
    std::erase_if(lastSwapTime_, [&](const auto& entry) { return !world.Exists(entry.first); });

    for (const bm::Entity request : requests_.ToEntityArray()) {
        const int32_t index = world.GetComponent<PlayerWeaponChangeRequest>(request).NewWeaponIndex;
        // The sending connection decides whose weapon changes; the message supplies only the
        // index.
        const bm::Entity connection = world.GetComponent<bm::ReceiveRpcCommandRequest>(request).SourceConnection;
        bm::Log::Info("[Debug] [Server] Received weapon swap request for weapon index: {0}", index);
        // Every request is consumed, whatever becomes of it.
        ecb.DestroyEntity(request);
        if (!world.Exists(connection) || !world.HasComponent<ServerGameSystem::JoinedClient>(connection)) continue;
        const bm::Entity player = world.GetComponent<ServerGameSystem::JoinedClient>(connection).PlayerEntity;
        if (!world.Exists(player) || !world.HasComponent<ThirdPersonPlayer>(player)) continue;
        const bm::Entity character = world.GetComponent<ThirdPersonPlayer>(player).ControlledCharacter;
        if (!world.Exists(character) || !world.HasComponent<ActiveWeapon>(character)) continue;
        // The network id is needed to set the owner of the new weapon.
        if (!world.HasComponent<bm::NetworkId>(connection)) continue;

        // The stored ActiveWeapon changes only at playback: a second swap now would replace a
        // weapon that is not yet equipped, leaving it in the world with no character to own it.
        if (swappedThisUpdate_.contains(character)) {
            bm::Log::Warning("[Debug] [Server] Weapon swap already made this update, request for index {0} dropped", index);
            continue;
        }
        const auto last = lastSwapTime_.find(character);
        // The bound is exclusive: a request arriving exactly kSwapCooldownSeconds after the last
        // swap goes through. A character with no entry has no cool-down.
        if (last != lastSwapTime_.end() && now - last->second < kSwapCooldownSeconds) {
            bm::Log::Warning("[Debug] [Server] Weapon swap on cooldown, request for index {0} dropped", index);
            continue;
        }
        ActiveWeapon active = world.GetComponent<ActiveWeapon>(character);
        const bm::Entity before = active.Entity;
        ProcessWeaponSwap(character, active, index, world.GetComponent<bm::NetworkId>(connection).Value, connection, ecb);
        // An invalid index or missing resources leave Entity as it was, so a failed request starts
        // no cool-down and does not block a valid one later in this loop.
        if (active.Entity != before) {
            swappedThisUpdate_.insert(character);
            lastSwapTime_[character] = now;
        }
    }
}

// The early returns leave activeWeapon untouched and send no confirmation. An index equal to the
// current one is not treated specially: the weapon is replaced by a new instance.
void ServerWeaponSwapSystem::ProcessWeaponSwap(const bm::Entity characterEntity, ActiveWeapon& activeWeapon,
                                               const int32_t newWeaponIndex, const int32_t connectionId,
                                               const bm::Entity targetConnectionEntity, bm::EntityCommandBuffer& ecb) {
    bm::World& world = GetWorld();
    // Kept aside because activeWeapon.Entity is overwritten below, while the group clean-up still
    // has to recognise the old weapon.
    const bm::Entity oldWeapon = activeWeapon.Entity;
    if (!world.HasSingleton<GameResources>()) return;
    const bm::Entity resources = world.GetSingletonEntity<GameResources>();
    if (!world.HasBuffer<GameResourcesWeapon>(resources)) return;
    const auto weapons = world.GetBuffer<GameResourcesWeapon>(resources);
    // With three weapons, indexes 0 to 2 pass while -1 and 3 are refused. This also makes the
    // later cast to an unsigned index lossless.
    if (newWeaponIndex < 0 || newWeaponIndex >= weapons.Length()) {
        bm::Log::Error("[Debug] [Server] Invalid weapon index: {0}", newWeaponIndex);
        return;
    }
    const bm::Entity prefab = weapons[newWeaponIndex].WeaponPrefab;
    bm::Log::Info("[Debug] [Server] Swapping to weapon index: {0}", newWeaponIndex);

    if (world.Exists(oldWeapon)) {
        activeWeapon.PreviousEntity = oldWeapon;
    } else {
        bm::Log::Warning("[Debug] [Server] Active weapon entity is invalid: {0}", oldWeapon.Index);
        activeWeapon.PreviousEntity = bm::Entity::Null;
    }

    const bm::Entity newWeapon = ecb.Instantiate(prefab);
    ecb.AddComponent(newWeapon, bm::GhostOwner{connectionId});
    activeWeapon.Entity = newWeapon;
    activeWeapon.WeaponIndex = static_cast<uint32_t>(newWeaponIndex);
    // Writes the whole copy back, so the entity, the index and the previous weapon change together
    // at playback.
    ecb.SetComponent(characterEntity, activeWeapon);

    if (world.HasBuffer<bm::LinkedEntityGroup>(characterEntity)) {
        auto group = world.GetBuffer<bm::LinkedEntityGroup>(characterEntity);
        // The group is edited directly in the world, not through the command buffer. Going
        // backwards means RemoveAt shifts only entries already visited: in [character, old weapon,
        // X], X is checked first, then the old weapon is removed, then the root is skipped.
        for (int i = group.Length() - 1; i >= 0; --i) {
            const bm::Entity member = group[i].Value;
            // The root itself stays; a dead entry or the old weapon goes.
            if (member == characterEntity) continue;
            if (member.IsNull() || member == activeWeapon.PreviousEntity || member == oldWeapon || !world.Exists(member)) {
                group.RemoveAt(i);
                bm::Log::Info("[Debug] [Server] Removed the old weapon from the LinkedEntityGroup");
            }
        }
    }
    // When there was no valid old weapon, PreviousEntity was set to null above and nothing is
    // destroyed.
    if (world.Exists(activeWeapon.PreviousEntity)) {
        bm::Log::Info("[Debug] [Server] Destroying previous weapon entity: {0}", activeWeapon.PreviousEntity.Index);
        ecb.DestroyEntity(activeWeapon.PreviousEntity);
    }
    // Reached only after a swap has been recorded, and addressed to the requesting connection
    // alone.
    const bm::Entity confirmation = ecb.CreateEntity();
    ecb.AddComponent(confirmation, WeaponSwapConfirmation{newWeaponIndex});
    ecb.AddComponent(confirmation, bm::SendRpcCommandRequest{targetConnectionEntity});
    bm::Log::Info("[Debug] [Server] Weapon swap to index {0} completed successfully", newWeaponIndex);
}

}  // namespace game
