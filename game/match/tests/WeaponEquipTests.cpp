// Equipping and the character view, in one world without a network: the weapon and grenade hang
// on the weapon socket, belong to the character, ignore it, join its linked group and shoot from
// its view; the server gives a spawned character its camera as view before the first equip.
#include "engine/ecs/BeginSimulationEntityCommandBufferSystem.h"
#include "engine/ecs/BuiltinComponents.h"
#include "engine/ecs/Ecs.h"
#include "game/match/ActiveWeaponSystem.h"
#include "game/match/CharacterViewSetupSystem.h"
#include "game/match/ServerGameSystem.h"
#include "game/player/CharacterViewSetupTag.h"
#include "game/player/ThirdPersonCharacterComponent.h"
#include "game/weapons/ActiveWeapon.h"
#include "game/weapons/BaseWeapon.h"
#include "game/weapons/WeaponControl.h"
#include "game/weapons/WeaponOwner.h"
#include "game/weapons/WeaponShotIgnoredEntity.h"
#include "game/weapons/WeaponShotSimulationOriginOverride.h"

#include <gtest/gtest.h>

namespace game::testing {
namespace {

// Builds weapons and characters by hand in a bare server world and updates three systems over them
// in a fixed order. A test sets ActiveWeapon, calls Update and reads the components back. Work
// that the systems record in the command buffer shows up one Update later, so most tests update
// twice before they check. Character leaves its socket and view entities in socket_ and
// bakedView_, and the assertions compare against those.
class WeaponEquip : public ::testing::Test {
protected:
    void SetUp() override {
        ecb_ = &world.GetOrCreateSystem<bm::BeginSimulationEntityCommandBufferSystem>();
        view_ = &world.GetOrCreateSystem<CharacterViewSetupSystem>();
        equip_ = &world.GetOrCreateSystem<ActiveWeaponSystem>();
    }
    // The default index 7 differs from every index the tests put in ActiveWeapon, so a check can
    // tell an index the equip wrote from one it left alone.
    bm::Entity Weapon(uint32_t bakedIndex = 7) {
        const bm::Entity w = world.CreateEntity();
        BaseWeapon weapon;
        weapon.WeaponIndex = bakedIndex;
        world.AddComponent(w, weapon);
        world.AddComponent(w, WeaponControl{});
        world.AddComponent(w, WeaponOwner{});
        world.AddComponent(w, WeaponShotSimulationOriginOverride{});
        world.AddBuffer<WeaponShotIgnoredEntity>(w);
        world.AddComponent(w, bm::LocalTransform{});
        return w;
    }
    // Each call overwrites socket_ and bakedView_, so they describe the latest character only.
    // Check one character before making the next.
    bm::Entity Character(bool bot) {
        const bm::Entity c = world.CreateEntity();
        socket_ = world.CreateEntity();
        bakedView_ = world.CreateEntity();
        ThirdPersonCharacterComponent character;
        character.WeaponAnimationSocketEntity = socket_;
        // A second socket that is not kept: a weapon parented to it by mistake would fail the
        // comparison with socket_.
        character.WeaponSocketEntity = world.CreateEntity();
        character.ViewEntity = bakedView_;
        world.AddComponent(c, character);
        ServerGameSystem::BotComponent botComponent;
        botComponent.IsThisBot = bot;
        world.AddComponent(c, botComponent);
        // The group starts with the character alone, so a weapon counted in it later was put there
        // by the equip.
        world.AddBuffer<bm::LinkedEntityGroup>(c).Add(bm::LinkedEntityGroup{c});
        return c;
    }
    // One update of the frame's first steps; the command buffer plays back at the next one.
    void Update() {
        // Playback comes first, so whatever the other two record waits for the next call. The view
        // setup must precede the equip, which copies the character's view into the weapon's shot
        // origin.
        ecb_->Update();
        view_->Update();
        equip_->Update();
    }
    // Counts instead of testing membership, so an entity added twice gives 2 and fails a check for
    // 1.
    int CountInGroup(bm::Entity character, bm::Entity member) {
        const auto group = world.GetBuffer<bm::LinkedEntityGroup>(character);
        int n = 0;
        for (int i = 0; i < group.Length(); ++i) n += group[i].Value == member;
        return n;
    }
    int CountIgnored(bm::Entity weapon, bm::Entity member) {
        const auto ignored = world.GetBuffer<WeaponShotIgnoredEntity>(weapon);
        int n = 0;
        for (int i = 0; i < ignored.Length(); ++i) n += ignored[i].Entity == member;
        return n;
    }

    bm::World world{"EquipServer", bm::WorldFlags::Game | bm::WorldFlags::Server};
    bm::SystemBase* ecb_ = nullptr;
    bm::SystemBase* view_ = nullptr;
    bm::SystemBase* equip_ = nullptr;
    bm::Entity socket_, bakedView_;
};

TEST_F(WeaponEquip, WeaponAndGrenadeAreSetUpOnceForPlayersAndBots) {
    for (const bool bot : {false, true}) {
        SCOPED_TRACE(bot ? "bot" : "player");
        const bm::Entity c = Character(bot);
        const bm::Entity w = Weapon();
        // A bot gets no grenade, so this pass also covers a null grenade entity.
        const bm::Entity g = bot ? bm::Entity::Null : Weapon();
        // The null PreviousEntity differs from w, which marks the weapon as not yet set up. Index
        // 3 has to replace the baked 7.
        world.AddComponent(c, ActiveWeapon{w, g, 3u, bm::Entity::Null});
        Update();
        // Plays back what the first update recorded and gives the equip a second chance to run. A
        // repeated setup would raise the counts below to 2.
        Update();
        EXPECT_EQ(world.GetComponent<ActiveWeapon>(c).PreviousEntity, w);
        EXPECT_EQ(world.GetComponent<bm::Parent>(w).Value, socket_);
        EXPECT_EQ(world.GetComponent<WeaponOwner>(w).Entity, c);
        EXPECT_EQ(world.GetComponent<WeaponShotSimulationOriginOverride>(w).Entity, bakedView_);
        EXPECT_EQ(world.GetComponent<BaseWeapon>(w).WeaponIndex, 3u);
        EXPECT_EQ(world.GetComponent<BaseWeapon>(w).isBot, bot);
        EXPECT_EQ(CountInGroup(c, w), 1);
        EXPECT_EQ(CountIgnored(w, c), 1);
        if (!bot) {
            EXPECT_EQ(world.GetComponent<bm::Parent>(g).Value, socket_);
            EXPECT_EQ(world.GetComponent<WeaponOwner>(g).Entity, c);
            // The grenade shoots from its own muzzle and keeps its kind.
            EXPECT_TRUE(world.GetComponent<WeaponShotSimulationOriginOverride>(g).Entity.IsNull());
            EXPECT_EQ(world.GetComponent<BaseWeapon>(g).WeaponIndex, 7u);
            EXPECT_FALSE(world.GetComponent<BaseWeapon>(g).isBot);
            EXPECT_EQ(CountInGroup(c, g), 1);
            EXPECT_EQ(CountIgnored(g, c), 1);
        }
    }
}

TEST_F(WeaponEquip, ANewWeaponIsSetUpAndTheGrenadeNeitherGrowsItsIgnoreListNorRejoinsTheGroup) {
    const bm::Entity c = Character(false);
    const bm::Entity g = Weapon();
    world.AddComponent(c, ActiveWeapon{Weapon(), g, 0u, bm::Entity::Null});
    // Equips the first weapon and the grenade. Anything recorded here is played back by the first
    // Update in the loop.
    Update();
    for (uint32_t swap = 1; swap <= 3; ++swap) {
        const bm::Entity next = Weapon();
        ActiveWeapon active = world.GetComponent<ActiveWeapon>(c);
        // Makes PreviousEntity differ from the new Entity, so the equip runs again while the
        // grenade stays the same. With the first equip that makes four runs, and a grenade added
        // on each would be counted 4 times below.
        active.PreviousEntity = active.Entity;
        active.Entity = next;
        active.WeaponIndex = swap;
        world.SetComponent(c, active);
        Update();
        Update();
        EXPECT_EQ(world.GetComponent<BaseWeapon>(next).WeaponIndex, swap);
        EXPECT_EQ(world.GetComponent<WeaponOwner>(next).Entity, c);
    }
    EXPECT_EQ(CountIgnored(g, c), 1);
    EXPECT_EQ(CountInGroup(c, g), 1);
}

TEST_F(WeaponEquip, NothingToEquipNoUsableWeaponOrNoCharacterYet) {
    // No weapon: left alone, whatever PreviousEntity held.
    const bm::Entity stale = world.CreateEntity();
    const bm::Entity empty = Character(false);
    // Entity and PreviousEntity differ here too, so a comparison of the two is not enough: the
    // null weapon has to be ruled out as well.
    world.AddComponent(empty, ActiveWeapon{bm::Entity::Null, bm::Entity::Null, 0u, stale});
    // A weapon without control: marked handled, untouched.
    const bm::Entity plain = Character(false);
    const bm::Entity inert = world.CreateEntity();
    world.AddComponent(inert, BaseWeapon{});
    // Index 4 differs from the 0 expected below, so a write to the inert weapon would show.
    world.AddComponent(plain, ActiveWeapon{inert, bm::Entity::Null, 4u, bm::Entity::Null});
    // No character component yet: tried again every update until it has one.
    const bm::Entity bare = world.CreateEntity();
    const bm::Entity waiting = Weapon();
    world.AddComponent(bare, ActiveWeapon{waiting, bm::Entity::Null, 0u, bm::Entity::Null});
    Update();
    Update();
    EXPECT_EQ(world.GetComponent<ActiveWeapon>(empty).PreviousEntity, stale);
    EXPECT_EQ(world.GetComponent<ActiveWeapon>(plain).PreviousEntity, inert);
    EXPECT_EQ(world.GetComponent<BaseWeapon>(inert).WeaponIndex, 0u);
    EXPECT_FALSE(world.HasComponent<bm::Parent>(inert));
    EXPECT_EQ(CountInGroup(plain, inert), 0);
    // Still null after two updates: marking the weapon handled now would keep it from being
    // equipped later.
    EXPECT_TRUE(world.GetComponent<ActiveWeapon>(bare).PreviousEntity.IsNull());
    // The entity still has no BotComponent and no linked group, so the equip has to manage without
    // either.
    world.AddComponent(bare, ThirdPersonCharacterComponent{});
    Update();
    Update();
    EXPECT_EQ(world.GetComponent<ActiveWeapon>(bare).PreviousEntity, waiting);
    EXPECT_EQ(world.GetComponent<WeaponOwner>(waiting).Entity, bare);
}

TEST_F(WeaponEquip, TheServerGivesASpawnedCharacterItsCameraAsViewBeforeTheFirstEquip) {
    const bm::Entity c = Character(false);
    const bm::Entity camera = world.CreateEntity();
    world.AddComponent(camera, bm::LocalTransform{});
    const bm::Entity w = Weapon();
    world.AddComponent(c, ActiveWeapon{w, bm::Entity::Null, 0u, bm::Entity::Null});
    world.AddComponent(c, CharacterViewSetupTag{camera});
    // A tag on something that is no character just goes.
    const bm::Entity stray = world.CreateEntity();
    world.AddComponent(stray, CharacterViewSetupTag{camera});
    // A single update has to be enough. The view and the shot origin must be written directly,
    // since a recorded command would not be played back before the checks.
    Update();
    EXPECT_EQ(world.GetComponent<ThirdPersonCharacterComponent>(c).ViewEntity, camera);
    EXPECT_FALSE(world.HasComponent<CharacterViewSetupTag>(c));
    EXPECT_FALSE(world.HasComponent<CharacterViewSetupTag>(stray));
    // The shots start at the camera, never at the baked view object.
    EXPECT_EQ(world.GetComponent<WeaponShotSimulationOriginOverride>(w).Entity, camera);
}

}  // namespace
}  // namespace game::testing
