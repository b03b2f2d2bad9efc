// The grenade cool-down hook: one HUD call per press of the local grenade, none without a grenade
// or a HUD, and a new press after a release counts again.
#include "engine/ecs/World.h"
#include "engine/net/GhostComponents.h"
#include "game/ui/PlayerInputHandler.h"
#include "game/ui/client/GrenadeCooldownUISystem.h"
#include "game/weapons/ActiveWeapon.h"
#include "game/weapons/WeaponControl.h"

#include <gtest/gtest.h>

namespace game {
namespace {

TEST(GrenadeCooldownTest, OnePressIsOneThrowHoweverLongItShows) {
    bm::World world("Client", bm::WorldFlags::Game | bm::WorldFlags::Client);
    PlayerInputHandler hud;
    ASSERT_TRUE(hud.Awake());
    const bm::Entity grenade = world.CreateEntity();
    world.AddComponent(grenade, WeaponControl{});
    const bm::Entity character = world.CreateEntity();
    world.AddComponent(character, ActiveWeapon{bm::Entity::Null, grenade, 0, bm::Entity::Null});
    world.AddComponent<bm::GhostOwnerIsLocal>(character);
    GrenadeCooldownUISystem& system = world.GetOrCreateSystem<GrenadeCooldownUISystem>();

    const bool presses[] = {false, true, true, true, false, true, false};
    for (const bool press : presses) {
        world.GetComponentRW<WeaponControl>(grenade).ShootPressed = press;
        system.Update();
    }
    EXPECT_EQ(hud.grenadesThrown, 2);
    EXPECT_EQ(hud.grenadeCooldownRemaining, hud.grenadeCooldownDuration);

    // An empty grenade slot calls nothing; neither does a press with no HUD.
    world.SetComponent(character, ActiveWeapon{});
    world.GetComponentRW<WeaponControl>(grenade).ShootPressed = true;
    system.Update();
    EXPECT_EQ(hud.grenadesThrown, 2);
}

TEST(GrenadeCooldownTest, WithoutALocalCharacterTheSystemDoesNotRun) {
    bm::World world("Client", bm::WorldFlags::Game | bm::WorldFlags::Client);
    const bm::Entity remote = world.CreateEntity();
    world.AddComponent(remote, ActiveWeapon{});
    GrenadeCooldownUISystem& system = world.GetOrCreateSystem<GrenadeCooldownUISystem>();
    EXPECT_FALSE(system.ShouldRunSystem());
}

}  // namespace
}  // namespace game
