// Rising edge of the local grenade's fire request to the HUD.
#include "game/ui/client/GrenadeCooldownUISystem.h"

#include "engine/net/GhostComponents.h"
#include "game/ui/PlayerInputHandler.h"
#include "game/weapons/ActiveWeapon.h"
#include "game/weapons/WeaponControl.h"

namespace game {

void GrenadeCooldownUISystem::OnCreate() {
    localCharacters_ = GetWorld().CreateQuery(bm::QueryDesc().WithAll<ActiveWeapon, bm::GhostOwnerIsLocal>());
    RequireForUpdate(localCharacters_);
}

void GrenadeCooldownUISystem::OnUpdate() {
    bm::World& world = GetWorld();
    std::unordered_map<bm::Entity, bool> pressed;
    localCharacters_.ForEach([&](const ActiveWeapon& active) {
        const bm::Entity grenade = active.GrenadeEntity;
        if (!world.Exists(grenade) || !world.HasComponent<WeaponControl>(grenade)) return;
        const bool down = world.GetComponent<WeaponControl>(grenade).ShootPressed;
        pressed[grenade] = down;
        const auto before = wasPressed_.find(grenade);
        const bool rising = down && (before == wasPressed_.end() || !before->second);
        if (rising && PlayerInputHandler::Instance != nullptr) PlayerInputHandler::Instance->OnGrenadeThrow();
    });
    // Grenades no longer held drop out, so the map stays as small as the local characters.
    wasPressed_ = std::move(pressed);
}

}  // namespace game
