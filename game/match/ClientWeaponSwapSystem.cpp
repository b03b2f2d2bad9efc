// Client weapon swaps.
#include "game/match/ClientWeaponSwapSystem.h"

#include "engine/core/Log.h"
#include "engine/ecs/BeginSimulationEntityCommandBufferSystem.h"
#include "engine/ecs/BuiltinComponents.h"
#include "engine/net/GhostComponents.h"
#include "engine/net/NetworkStreamConnection.h"
#include "engine/net/RpcCommandRequest.h"
#include "game/common/GameResources.h"
#include "game/common/HandleWeaponSwapRequest.h"
#include "game/player/ThirdPersonCharacterComponent.h"
#include "game/ui/MenuUIHandler.h"
#include "game/weapons/ActiveWeapon.h"
#include "game/weapons/PlayerWeaponChangeRequest.h"
#include "game/weapons/WeaponSwapConfirmation.h"

#include <algorithm>

namespace game {

// Turns local swap requests into calls to the server and, once the server confirms, clears the
// replaced weapon out of the own character's linked group. Each update sends first and applies
// confirmations second. The two halves share replaced_: sending notes the weapon held at that
// moment, confirming looks it up and then forgets it. Entities are created and destroyed through
// one command buffer, while group entries are removed at once.
void ClientWeaponSwapSystem::OnCreate() {
    requests_ = GetEntityQuery(bm::QueryDesc().WithAll<HandleWeaponSwapRequest>());
    characters_ = GetEntityQuery(bm::QueryDesc().WithAll<bm::GhostOwnerIsLocal, ThirdPersonCharacterComponent, ActiveWeapon>());
    confirmations_ = GetEntityQuery(bm::QueryDesc().WithAll<WeaponSwapConfirmation, bm::ReceiveRpcCommandRequest>());
    RequireForUpdate<GameResources>();
}

void ClientWeaponSwapSystem::OnUpdate() {
    bm::World& world = GetWorld();
    if (!world.HasSingleton<bm::BeginSimulationEntityCommandBufferSystem::Singleton>()) return;
    if (requests_.IsEmpty() && confirmations_.IsEmpty()) return;
    bm::EntityCommandBuffer& ecb =
        world.GetSingleton<bm::BeginSimulationEntityCommandBufferSystem::Singleton>().CreateCommandBuffer();
    SendRequests(ecb);
    ApplyConfirmations(ecb);
}

void ClientWeaponSwapSystem::SendRequests(bm::EntityCommandBuffer& ecb) {
    bm::World& world = GetWorld();
    // Not connected yet: the requests wait.
    if (!world.HasSingleton<bm::NetworkId>()) return;
    for (const bm::Entity request : requests_.ToEntityArray()) {
        for (const bm::Entity character : characters_.ToEntityArray()) {
            // Noted at the time of asking, because after the swap ActiveWeapon may name the new
            // weapon and the old one could no longer be told apart. Asking twice before an answer
            // can note the same pair twice; matching needs one entry and clearing removes them
            // all.
            const bm::Entity held = world.GetComponent<ActiveWeapon>(character).Entity;
            if (!held.IsNull()) replaced_.emplace_back(character, held);
        }
        const bm::Entity rpc = ecb.CreateEntity();
        ecb.AddComponent(rpc, PlayerWeaponChangeRequest{world.GetComponent<HandleWeaponSwapRequest>(request).NewWeaponIndex});
        ecb.AddComponent(rpc, bm::SendRpcCommandRequest{});
        ecb.DestroyEntity(request);
        bm::Log::Info("[Debug] [Client] Created Player Weapon Change Request");
    }
}

void ClientWeaponSwapSystem::ApplyConfirmations(bm::EntityCommandBuffer& ecb) {
    bm::World& world = GetWorld();
    for (const bm::Entity confirmation : confirmations_.ToEntityArray()) {
        const int32_t index = world.GetComponent<WeaponSwapConfirmation>(confirmation).NewWeaponIndex;
        bm::Log::Info("[Debug] [Client] Weapon swap confirmed. New weapon index: {0}", index);
        for (const bm::Entity character : characters_.ToEntityArray()) {
            // A character without a linked group is skipped before the clearing below, so its
            // noted weapons stay in replaced_.
            if (!world.HasBuffer<bm::LinkedEntityGroup>(character)) continue;
            const auto wasReplaced = [&](const bm::Entity member) {
                return std::any_of(replaced_.begin(), replaced_.end(),
                                   [&](const auto& entry) { return entry.first == character && entry.second == member; });
            };
            auto group = world.GetBuffer<bm::LinkedEntityGroup>(character);
            // Runs from the back because RemoveAt shifts later entries down. With the group
            // {character, old, new} and the pair (character, old) noted, index 2 stays, index 1
            // goes and index 0 is still the character.
            for (int i = group.Length() - 1; i >= 0; --i) {
                const bm::Entity member = group[i].Value;
                if (member.IsNull() || !world.Exists(member) || wasReplaced(member)) {
                    group.RemoveAt(i);
                    bm::Log::Info("[Debug] [Client] Removed the old weapon from the LinkedEntityGroup");
                }
            }
            std::erase_if(replaced_, [&](const auto& entry) { return entry.first == character; });
        }
        if (MenuUIHandler::Instance != nullptr) MenuUIHandler::Instance->UpdateWeaponUI(index);
        ecb.DestroyEntity(confirmation);
    }
    // Pairs of a character that no longer exists can't be matched by a later confirmation, so they
    // are dropped here instead of piling up.
    std::erase_if(replaced_, [&](const auto& entry) { return !world.Exists(entry.first); });
}

}  // namespace game
