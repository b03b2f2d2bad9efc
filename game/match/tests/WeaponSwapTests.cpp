// The weapon swap on each side, without a network: the server checks and consumes every request,
// swaps at most once per character per update and not again within its cool-down, and leaves
// no weapon behind; the client sends once connected and cleans its linked group on confirmation.
#include "engine/core/LogCapture.h"
#include "engine/ecs/BeginSimulationEntityCommandBufferSystem.h"
#include "engine/ecs/BuiltinComponents.h"
#include "engine/ecs/Ecs.h"
#include "engine/net/GhostComponents.h"
#include "engine/net/NetworkStreamConnection.h"
#include "engine/net/RpcCommandRequest.h"
#include "game/common/GameResources.h"
#include "game/common/GameResourcesWeapon.h"
#include "game/common/HandleWeaponSwapRequest.h"
#include "game/match/ClientWeaponSwapSystem.h"
#include "game/match/ServerGameSystem.h"
#include "game/match/ServerWeaponSwapSystem.h"
#include "game/player/ThirdPersonCharacterComponent.h"
#include "game/player/ThirdPersonPlayer.h"
#include "game/ui/MenuUIHandler.h"
#include "game/weapons/ActiveWeapon.h"
#include "game/weapons/BaseWeapon.h"
#include "game/weapons/PlayerWeaponChangeRequest.h"
#include "game/weapons/WeaponSwapConfirmation.h"

#include <gtest/gtest.h>

namespace game::testing {
namespace {

// A shared fixture builds one character whose linked group holds a weapon and a grenade, and each
// derived fixture adds the swap system of one side. The tests create request or confirmation
// entities by hand, as if the network had delivered them, then advance the world and read back
// components, the group and the log. Commands recorded by a system in one step take effect at the
// start of the next, so the checks come after a pair of steps. The world, its clock and the
// character are shared state within a test, so leftover messages must be cleared before counting
// again.
constexpr int kKinds = 3;
constexpr int32_t kNetworkId = 4;

class WeaponSwap : public ::testing::Test {
protected:
    explicit WeaponSwap(bm::WorldFlags role = bm::WorldFlags::Server) : world("Swap", bm::WorldFlags::Game | role) {}

    void SetUp() override {
        ecb_ = &world.GetOrCreateSystem<bm::BeginSimulationEntityCommandBufferSystem>();
        const bm::Entity resources = world.CreateEntity();
        world.AddComponent(resources, GameResources{});
        auto kinds = world.AddBuffer<GameResourcesWeapon>(resources);
        for (uint32_t i = 0; i < kKinds; ++i) {
            templates_[i] = world.CreateEntity();
            // The Prefab tag keeps the templates out of ordinary queries. Without it Weapons()
            // would return three more entities than the single equipped weapon the tests expect.
            world.AddComponent<bm::Prefab>(templates_[i]);
            BaseWeapon weapon;
            // The index equals the position in the resource buffer, so a test can tell from a
            // spawned weapon which template it was copied from.
            weapon.WeaponIndex = i;
            world.AddComponent(templates_[i], weapon);
            kinds.Add(GameResourcesWeapon{templates_[i]});
        }
        character_ = world.CreateEntity();
        weapon_ = world.Instantiate(templates_[0]);
        grenade_ = world.CreateEntity();
        world.AddComponent(character_, ThirdPersonCharacterComponent{});
        // Current and previous start as the same entity, and index 0 matches the template the
        // weapon was instantiated from.
        world.AddComponent(character_, ActiveWeapon{weapon_, grenade_, 0u, weapon_});
        auto group = world.AddBuffer<bm::LinkedEntityGroup>(character_);
        for (const bm::Entity member : {character_, weapon_, grenade_}) group.Add(bm::LinkedEntityGroup{member});
    }
    // Playback runs before the swap systems, so their new commands wait for the next call. A dt of
    // zero therefore makes earlier results visible without moving the clock, though the systems
    // still run once more.
    void Step(float dt = 0.1f) {
        elapsed_ += dt;
        world.SetTime(bm::TimeData{elapsed_, dt});
        ecb_->Update();
        for (bm::SystemBase* s : systems_) s->Update();
    }
    std::vector<bm::Entity> Weapons() { return world.Query<const BaseWeapon>().ToEntityArray(); }
    // Compares stored handles and does not ask whether the entity exists, so a dead entry still
    // counts as present. This lets the tests check group cleaning separately from destruction.
    bool InGroup(bm::Entity member) {
        const auto group = world.GetBuffer<bm::LinkedEntityGroup>(character_);
        for (int i = 0; i < group.Length(); ++i)
            if (group[i].Value == member) return true;
        return false;
    }
    template <typename T>
    int Count() {
        return world.Query<const T>().CalculateEntityCount();
    }

    bm::World world;
    // Kept apart from systems_ so that Step can run it first. Both hold borrowed pointers to
    // systems obtained from the world.
    bm::SystemBase* ecb_ = nullptr;
    // Empty in the base fixture; a derived SetUp must add its system or Step only plays back
    // commands.
    std::vector<bm::SystemBase*> systems_;
    bm::Entity templates_[kKinds];
    bm::Entity character_, weapon_, grenade_;
    double elapsed_ = 0.0;
};

// Builds the links that lead from a sender to a character: connection, JoinedClient, player,
// ControlledCharacter. A connection that has a NetworkId but lacks the rest counts as an unknown
// sender.
class ServerWeaponSwap : public WeaponSwap {
protected:
    void SetUp() override {
        WeaponSwap::SetUp();
        systems_.push_back(&world.GetOrCreateSystem<ServerWeaponSwapSystem>());
        connection_ = world.CreateEntity();
        world.AddComponent(connection_, bm::NetworkId{kNetworkId});
        const bm::Entity player = world.CreateEntity();
        ThirdPersonPlayer identity;
        identity.ControlledCharacter = character_;
        world.AddComponent(player, identity);
        world.AddComponent(connection_, ServerGameSystem::JoinedClient{player});
    }
    // Creates the request in its already received form. A null sender stands for the joined
    // connection, so only a test about strangers needs to pass one.
    void Ask(int32_t index, bm::Entity from = bm::Entity::Null) {
        const bm::Entity request = world.CreateEntity();
        world.AddComponent(request, PlayerWeaponChangeRequest{index});
        world.AddComponent(request, bm::ReceiveRpcCommandRequest{from.IsNull() ? connection_ : from});
    }
    // Reads the outgoing confirmations without removing them, and checks on the way that each is
    // addressed to the joined connection. Nothing here sends them, so they pile up until a test
    // destroys them.
    std::vector<WeaponSwapConfirmation> Confirmations() {
        std::vector<WeaponSwapConfirmation> out;
        world.Query<const WeaponSwapConfirmation, const bm::SendRpcCommandRequest>().ForEach(
            [&](const WeaponSwapConfirmation& c, const bm::SendRpcCommandRequest& send) {
                EXPECT_EQ(send.TargetConnection, connection_);
                out.push_back(c);
            });
        return out;
    }

    bm::Entity connection_;
};

TEST_F(ServerWeaponSwap, AConfirmedSwapReplacesTheWeaponAndCleansTheGroup) {
    // Asking for the kind already held is a full swap too.
    for (const int32_t index : {2, 2}) {
        // Read anew on each pass: first the weapon from SetUp with index 0, then the one with
        // index 2 that the first pass produced.
        const bm::Entity old = world.GetComponent<ActiveWeapon>(character_).Entity;
        bm::LogCapture log;
        Ask(index);
        // The passes update at 1.0 s and 2.0 s on the clock, far enough apart for the cool-down to
        // let the second swap through.
        Step(1.0f);
        Step(0.0f);  // playback
        const ActiveWeapon active = world.GetComponent<ActiveWeapon>(character_);
        // On the second pass the index is 2 before and after, so only a changed entity proves that
        // a swap took place.
        EXPECT_NE(active.Entity, old);
        EXPECT_EQ(active.PreviousEntity, old);
        EXPECT_EQ(active.GrenadeEntity, grenade_);
        EXPECT_EQ(active.WeaponIndex, static_cast<uint32_t>(index));
        EXPECT_FALSE(world.Exists(old));
        EXPECT_EQ(world.GetComponent<BaseWeapon>(active.Entity).WeaponIndex, static_cast<uint32_t>(index));
        EXPECT_EQ(world.GetComponent<bm::GhostOwner>(active.Entity).NetworkId, kNetworkId);
        EXPECT_FALSE(InGroup(old));
        EXPECT_TRUE(InGroup(grenade_));
        EXPECT_EQ(Count<PlayerWeaponChangeRequest>(), 0);
        ASSERT_EQ(Confirmations().size(), 1u);
        EXPECT_EQ(Confirmations()[0].NewWeaponIndex, index);
        EXPECT_EQ(log.Count("[Debug] [Server] Weapon swap to index 2 completed successfully"), 1u);
        EXPECT_EQ(log.Count("[Debug] [Server] Removed the old weapon from the LinkedEntityGroup"), 1u);
        // Without this the second pass would find two confirmations where it asserts one.
        world.DestroyEntities(world.Query<const bm::SendRpcCommandRequest>());
        // As equipping does in the same update.
        world.GetBuffer<bm::LinkedEntityGroup>(character_).Add(bm::LinkedEntityGroup{active.Entity});
    }
}

TEST_F(ServerWeaponSwap, OutOfRangeIndicesAndUnknownSendersAreRefusedButConsumed) {
    const bm::Entity stranger = world.CreateEntity();
    world.AddComponent(stranger, bm::NetworkId{9});
    struct Case {
        int32_t index;
        bool stranger;
        const char* logged;
    };
    // The first two cases sit just outside the valid range 0 to 2. The third uses a valid index,
    // so the sender alone is the reason for refusal.
    const Case cases[] = {
        {-1, false, "[Debug] [Server] Invalid weapon index: -1"},
        {kKinds, false, "[Debug] [Server] Invalid weapon index: 3"},
        {1, true, "[Debug] [Server] Received weapon swap request for weapon index: 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        bm::LogCapture log;
        Ask(c.index, c.stranger ? stranger : bm::Entity::Null);
        Step(1.0f);
        Step(0.0f);
        // For the stranger this line only reports receipt; the refusal itself shows in the
        // unchanged weapon and the absent confirmation below.
        EXPECT_TRUE(log.Contains(c.logged));
        EXPECT_EQ(Count<PlayerWeaponChangeRequest>(), 0);
        EXPECT_TRUE(Confirmations().empty());
        EXPECT_EQ(world.GetComponent<ActiveWeapon>(character_).Entity, weapon_);
        EXPECT_TRUE(world.Exists(weapon_));
        EXPECT_TRUE(InGroup(weapon_));
        // A second weapon here would mean that one was spawned before the request was refused.
        EXPECT_EQ(Weapons().size(), 1u);
    }
}

TEST_F(ServerWeaponSwap, TwoRequestsInOneUpdateSwapOnceAndTheCooldownHoldsTheNext) {
    bm::LogCapture log;
    Ask(1);
    Ask(2);
    // The swap happens at 1.0 s. The later requests are handled at 1.2 s, where one is dropped,
    // and at 1.8 s, where one succeeds, so the test fits a cool-down between about 0.2 and 0.8 s.
    Step(1.0f);
    Step(0.1f);
    EXPECT_EQ(Count<PlayerWeaponChangeRequest>(), 0);
    EXPECT_EQ(Confirmations().size(), 1u);
    // One weapon in the world, the equipped one: nothing left behind without an owner.
    ASSERT_EQ(Weapons().size(), 1u);
    EXPECT_EQ(Weapons()[0], world.GetComponent<ActiveWeapon>(character_).Entity);
    EXPECT_EQ(world.GetComponent<ActiveWeapon>(character_).WeaponIndex, 1u);
    // The first request created wins, and the dropped one is named by its index.
    EXPECT_EQ(log.Count("[Debug] [Server] Weapon swap already made this update, request for index 2 dropped"), 1u);
    // Clears the first confirmation so that the empty check below speaks for the next request
    // alone.
    world.DestroyEntities(world.Query<const bm::SendRpcCommandRequest>());

    Ask(2);  // 0.1 s after the swap
    Step(0.1f);
    Step(0.1f);
    EXPECT_EQ(world.GetComponent<ActiveWeapon>(character_).WeaponIndex, 1u);
    EXPECT_TRUE(Confirmations().empty());
    // A request dropped by the cool-down is consumed, not queued, so a later swap needs a new
    // request.
    EXPECT_EQ(Count<PlayerWeaponChangeRequest>(), 0);
    Ask(2);  // past the cool-down
    Step(0.5f);
    Step(0.1f);
    EXPECT_EQ(world.GetComponent<ActiveWeapon>(character_).WeaponIndex, 2u);
    EXPECT_EQ(Weapons().size(), 1u);
}

class ClientWeaponSwap : public WeaponSwap {
protected:
    ClientWeaponSwap() : WeaponSwap(bm::WorldFlags::Client) {}
    void SetUp() override {
        WeaponSwap::SetUp();
        world.AddComponent<bm::GhostOwnerIsLocal>(character_);
        systems_.push_back(&world.GetOrCreateSystem<ClientWeaponSwapSystem>());
        menu_.Awake();
        // Raised by hand after Awake, so that finding it lowered at the end shows the confirmation
        // reached the menu.
        menu_.isPlayerSwitchingGun = true;
    }
    void Confirm(int32_t index) {
        const bm::Entity rpc = world.CreateEntity();
        world.AddComponent(rpc, WeaponSwapConfirmation{index});
        world.AddComponent(rpc, bm::ReceiveRpcCommandRequest{});
    }
    MenuUIHandler menu_;
};

TEST_F(ClientWeaponSwap, TheRequestWaitsForTheConnectionAndTheOldWeaponLeavesTheGroupOnlyOnConfirmation) {
    world.AddComponent(world.CreateEntity(), HandleWeaponSwapRequest{2});
    Step();
    Step();
    EXPECT_EQ(Count<HandleWeaponSwapRequest>(), 1);
    EXPECT_EQ(Count<PlayerWeaponChangeRequest>(), 0);

    // The NetworkId entity is the only thing that changes between the waiting steps and the
    // sending ones.
    world.AddComponent(world.CreateEntity(), bm::NetworkId{kNetworkId});
    Step();
    Step();
    EXPECT_EQ(Count<HandleWeaponSwapRequest>(), 0);
    std::vector<int32_t> sent;
    world.Query<const PlayerWeaponChangeRequest, const bm::SendRpcCommandRequest>().ForEach(
        [&](const PlayerWeaponChangeRequest& r, const bm::SendRpcCommandRequest& send) {
            // A null target names no particular connection; a client has just the server to send
            // to.
            EXPECT_TRUE(send.TargetConnection.IsNull());
            sent.push_back(r.NewWeaponIndex);
        });
    // The braces make a vector holding a single 2, so this checks the index and also that two
    // steps sent one request, not two.
    EXPECT_EQ(sent, std::vector<int32_t>{2});
    // Still equipped until the server says otherwise: a refused request must not orphan it.
    EXPECT_TRUE(InGroup(weapon_));
    EXPECT_TRUE(menu_.isPlayerSwitchingGun);

    // The server's copy of the old weapon is gone before or after the confirmation; either way
    // the group loses it and any dead entry, and keeps the rest.
    const bm::Entity dead = world.CreateEntity();
    world.GetBuffer<bm::LinkedEntityGroup>(character_).Add(bm::LinkedEntityGroup{dead});
    // Destroyed only after it was added, which leaves a stale handle in the group while weapon_ is
    // still alive. One confirmation thus covers both kinds of entry.
    world.DestroyEntity(dead);
    Confirm(2);
    bm::LogCapture log;
    Step();
    Step();
    EXPECT_FALSE(InGroup(weapon_));
    EXPECT_FALSE(InGroup(dead));
    EXPECT_TRUE(InGroup(grenade_));
    EXPECT_TRUE(InGroup(character_));
    EXPECT_EQ(Count<WeaponSwapConfirmation>(), 0);
    EXPECT_FALSE(menu_.isPlayerSwitchingGun);
    EXPECT_TRUE(log.Contains("[Debug] [Client] Weapon swap confirmed. New weapon index: 2"));
    // One removal for the old weapon and one for the dead entry.
    EXPECT_EQ(log.Count("[Debug] [Client] Removed the old weapon from the LinkedEntityGroup"), 2u);
}

}  // namespace
}  // namespace game::testing
