// The equip step of each character whose equipped weapon changed since the last setup.
#include "game/match/ActiveWeaponSystem.h"

#include "engine/ecs/BeginSimulationEntityCommandBufferSystem.h"
#include "engine/ecs/BuiltinComponents.h"
#include "engine/ecs/EntityCommandBuffer.h"
#include "engine/ecs/Transforms.h"
#include "game/match/ServerGameSystem.h"
#include "game/player/PlayerUtilities.h"
#include "game/player/ThirdPersonCharacterComponent.h"
#include "game/weapons/ActiveWeapon.h"
#include "game/weapons/BaseWeapon.h"
#include "game/weapons/WeaponControl.h"
#include "game/weapons/WeaponOwner.h"
#include "game/weapons/WeaponShotIgnoredEntity.h"
#include "game/weapons/WeaponShotSimulationOriginOverride.h"

namespace game {

namespace {

// A weapon's ignore list holds its holder once, however often the weapon is set up again: the
// grenade is set up anew with every swap of the main weapon and would otherwise grow for ever.
void IgnoreHolder(bm::World& world, const bm::Entity weapon, const bm::Entity holder) {
    if (!world.HasBuffer<WeaponShotIgnoredEntity>(weapon)) return;
    auto ignored = world.GetBuffer<WeaponShotIgnoredEntity>(weapon);
    for (int i = 0; i < ignored.Length(); ++i) {
        if (ignored[i].Entity == holder) return;
    }
    ignored.Add(WeaponShotIgnoredEntity{holder});
}

void StampBotFlag(bm::World& world, const bm::Entity weapon, const bm::Entity character, const bool stampIndex,
                  const uint32_t weaponIndex) {
    if (!world.HasComponent<BaseWeapon>(weapon)) return;
    BaseWeapon& w = world.GetComponentRW<BaseWeapon>(weapon);
    if (stampIndex) w.WeaponIndex = weaponIndex;
    if (world.HasComponent<ServerGameSystem::BotComponent>(character))
        w.isBot = world.GetComponent<ServerGameSystem::BotComponent>(character).IsThisBot;
}

}  // namespace

void ActiveWeaponSystem::OnCreate() {
    characters_ = GetEntityQuery(bm::QueryDesc().WithAllRW<ActiveWeapon>());
}

void ActiveWeaponSystem::OnUpdate() {
    bm::World& world = GetWorld();
    if (!world.HasSingleton<bm::BeginSimulationEntityCommandBufferSystem::Singleton>()) return;
    // Nearly every tick no character has a new weapon: one read of each character's pair in its
    // chunk finds the few that do, in query order, and a tick without any records nothing.
    pending_.clear();
    characters_.ForEach([this](const bm::Entity character, const ActiveWeapon& active) {
        if (!active.Entity.IsNull() && active.Entity != active.PreviousEntity) pending_.push_back(character);
    });
    if (pending_.empty()) return;
    bm::EntityCommandBuffer& ecb =
        world.GetSingleton<bm::BeginSimulationEntityCommandBufferSystem::Singleton>().CreateCommandBuffer();
    for (const bm::Entity character : pending_) {
        ActiveWeapon active = world.GetComponent<ActiveWeapon>(character);
        const bm::Entity before = active.PreviousEntity;
        SetUp(world, ecb, character, active);
        if (active.PreviousEntity != before) world.GetComponentRW<ActiveWeapon>(character).PreviousEntity = active.PreviousEntity;
    }
}

void ActiveWeaponSystem::SetUp(bm::World& world, bm::EntityCommandBuffer& ecb, const bm::Entity character, ActiveWeapon& active) {
    const bm::Entity weapon = active.Entity;
    const bm::Entity grenade = active.GrenadeEntity;
    // A replicated reference to a weapon this world has not received yet reads as absent.
    if (weapon.IsNull() || !world.Exists(weapon)) return;
    if (weapon == active.PreviousEntity) return;
    if (world.HasComponent<WeaponControl>(weapon)) {
        if (!world.HasComponent<ThirdPersonCharacterComponent>(character)) return;
        const ThirdPersonCharacterComponent& c = world.GetComponent<ThirdPersonCharacterComponent>(character);
        const bm::Entity socket = c.WeaponAnimationSocketEntity;
        const bool hasGrenade = !grenade.IsNull() && world.Exists(grenade);

        if (world.HasComponent<WeaponShotSimulationOriginOverride>(weapon))
            world.GetComponentRW<WeaponShotSimulationOriginOverride>(weapon).Entity = c.ViewEntity;
        // Without a socket the weapon stays where it is rather than hang from nothing.
        if (!socket.IsNull()) {
            ecb.AddComponent(weapon, bm::Parent{socket});
            if (hasGrenade) ecb.AddComponent(grenade, bm::Parent{socket});
        }
        ecb.AddComponent(weapon, WeaponOwner{character});
        if (hasGrenade) ecb.AddComponent(grenade, WeaponOwner{character});

        if (world.HasBuffer<bm::LinkedEntityGroup>(character)) {
            auto group = world.GetBuffer<bm::LinkedEntityGroup>(character);
            if (!EntityHelper::ContainsEntity(group, weapon)) group.Add(bm::LinkedEntityGroup{weapon});
            if (hasGrenade && !EntityHelper::ContainsEntity(group, grenade)) group.Add(bm::LinkedEntityGroup{grenade});
        }
        IgnoreHolder(world, weapon, character);
        if (hasGrenade) IgnoreHolder(world, grenade, character);
        StampBotFlag(world, weapon, character, true, active.WeaponIndex);
        if (hasGrenade) StampBotFlag(world, grenade, character, false, 0);
    }
    active.PreviousEntity = weapon;
}

}  // namespace game
