// Ghost template registration from GameResources, waiting for the resources scene and for the
// world's serializer collection.
#include "game/startup/GhostTemplateRegistrationSystem.h"

#include "engine/core/Log.h"
#include "engine/ecs/BuiltinComponents.h"
#include "engine/net/GhostCollectionStore.h"
#include "engine/net/GhostComponents.h"
#include "game/common/GameResourcesWeapon.h"
#include "game/common/PlayerVisuals.h"
#include "game/weapons/PrefabWeapon.h"

#include <algorithm>

namespace game {

void GhostTemplateRegistrationSystem::OnCreate() {
    RequireForUpdate<GameResources>();
    RequireForUpdate<bm::GhostCollectionData>();
}

std::vector<std::pair<bm::Entity, std::string>> GhostTemplateRegistrationSystem::TemplatesInOrder(
    bm::World& world, bm::Entity resourcesEntity, const GameResources& resources) {
    std::vector<std::pair<bm::Entity, std::string>> list;
    const auto add = [&list](bm::Entity entity, std::string name) {
        if (entity.IsNull()) return;
        // One template serves one ghost type, whichever slots of the resources name it.
        const bool listed = std::any_of(list.begin(), list.end(), [entity](const auto& e) { return e.first == entity; });
        if (!listed) list.emplace_back(entity, std::move(name));
    };
    add(resources.PlayerGhost, "Player");
    if (world.HasBuffer<PlayerVisuals>(resourcesEntity)) {
        const auto visuals = world.GetBuffer<PlayerVisuals>(resourcesEntity);
        for (int i = 0; i < visuals.Length(); ++i) add(visuals[i].PlayerVisual, "Character" + std::to_string(i));
    }
    add(resources.OrbitCameraGhost, "OrbitCamera");
    if (world.HasBuffer<GameResourcesWeapon>(resourcesEntity)) {
        const auto weapons = world.GetBuffer<GameResourcesWeapon>(resourcesEntity);
        for (int i = 0; i < weapons.Length(); ++i) add(weapons[i].WeaponPrefab, "Weapon" + std::to_string(i));
    }
    add(resources.GrenadeGhost, "Grenade");
    // The projectiles those weapons fire replicate too, so that every client sees each shot.
    const size_t weaponsEnd = list.size();
    for (size_t i = 0; i < weaponsEnd; ++i) {
        PrefabWeapon prefabWeapon;
        if (world.TryGetComponent(list[i].first, prefabWeapon))
            add(prefabWeapon.ProjectilePrefab, list[i].second + "Projectile");
    }
    return list;
}

void GhostTemplateRegistrationSystem::OnUpdate() {
    bm::World& world = GetWorld();
    bm::GhostCollectionStore* store = world.GetSingleton<bm::GhostCollectionData>().Store;
    if (store == nullptr) {
        Enabled = false;
        return;
    }
    const bm::Entity resourcesEntity = world.GetSingletonEntity<GameResources>();
    const GameResources resources = world.GetComponent<GameResources>(resourcesEntity);
    const auto templates = TemplatesInOrder(world, resourcesEntity, resources);
    // A template that is not in the world yet would shift every later index; wait for all.
    for (const auto& [entity, name] : templates) {
        if (!world.Exists(entity) || !world.HasComponent<bm::Prefab>(entity)) return;
    }
    for (const auto& [entity, name] : templates) {
        if (world.HasComponent<bm::GhostType>(entity)) continue;
        store->RegisterTemplate(world, entity, name);
    }
    bm::Log::Info("[Ghost] {0}: {1} ghost templates registered", world.Name(), store->TemplateCount());
    Enabled = false;
}

}  // namespace game
