// The player state manager's rule table and event order, the fixed tick and its input events,
// the local-player and linked-group helpers, and player names from the network.
#include "engine/ecs/Ecs.h"
#include "engine/net/GhostComponents.h"
#include "game/player/FixedInputEvent.h"
#include "game/player/FixedTickSystem.h"
#include "game/player/PlayerStateManager.h"
#include "game/player/PlayerUtilities.h"
#include "game/player/ThirdPersonPlayer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace game {
namespace {

using Event = std::pair<PlayerState, bool>;

// Pins down the exact behaviour of small player helpers by calling them directly, with a bare
// world only where entities are needed. The state manager tests attach the recorder below to the
// change event and compare its whole list, so a missing, extra or misplaced event fails. The other
// tests probe edges, such as the ticks on either side of an input event, an entity without the
// local-owner tag, and text longer than its field.
struct Recorder {
    // The handler captures this recorder's address and is not unsubscribed, so the recorder must
    // not be copied or moved, and must live as long as the manager raises events.
    explicit Recorder(PlayerStateManager& manager) {
        manager.OnStateChanged.Subscribe([this](PlayerState s, bool on) { events.emplace_back(s, on); });
    }
    std::vector<Event> events;
};

// Sprint has two rows with another state's row between them, so the manager must go through the
// whole table and not stop at the first match.
TEST(PlayerStateManagerTest, SwitchingOnTurnsConflictsOffFirstInTableOrder) {
    const StateRules rules{{{PlayerState::Sprint, {PlayerState::Crouch, PlayerState::Aim}},
                            {PlayerState::Aim, {PlayerState::Sprint}},
                            {PlayerState::Sprint, {PlayerState::Dance}}}};
    PlayerStateManager manager;
    // The manager is given a pointer, so the table must outlive it. Declaring the rules first
    // makes them the last to be destroyed.
    manager.stateRules = &rules;
    Recorder recorder(manager);
    // Makes one of the conflicts really active. Aim has a rule of its own that raises events too,
    // so the record is cleared before the step under test.
    manager.SetState(PlayerState::Aim, true);
    recorder.events.clear();

    manager.SetState(PlayerState::Sprint, true);
    // Crouch and Dance were never on, yet each still raises an off event: the manager reports
    // every conflict it switches off, not only real changes. The state asked for comes last.
    EXPECT_EQ(recorder.events, (std::vector<Event>{{PlayerState::Crouch, false},
                                                   {PlayerState::Aim, false},
                                                   {PlayerState::Dance, false},
                                                   {PlayerState::Sprint, true}}));
    EXPECT_FALSE(manager.IsStateActive(PlayerState::Aim));
    EXPECT_TRUE(manager.IsStateActive(PlayerState::Sprint));

    recorder.events.clear();
    manager.SetState(PlayerState::Sprint, false);
    EXPECT_EQ(recorder.events, (std::vector<Event>{{PlayerState::Sprint, false}})) << "switching off touches nothing else";
}

// With no table set, SetState has no effect at all, and queries answer false for every state.
TEST(PlayerStateManagerTest, WithoutRulesNothingIsStoredOrRaised) {
    PlayerStateManager manager;
    Recorder recorder(manager);
    for (const PlayerState s : kAllPlayerStates) EXPECT_FALSE(manager.IsStateActive(s));
    manager.SetState(PlayerState::Jump, true);
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_FALSE(manager.IsStateActive(PlayerState::Jump));
}

// Conflicts are switched off before the state itself is switched on, so a state in conflict with
// itself gives off, then on. The reverse order would leave Reload off.
TEST(PlayerStateManagerTest, ARuleListingItsOwnStateEndsWithItOn) {
    const StateRules rules{{{PlayerState::Reload, {PlayerState::Reload}}}};
    PlayerStateManager manager;
    manager.stateRules = &rules;
    Recorder recorder(manager);
    manager.SetState(PlayerState::Reload, true);
    EXPECT_EQ(recorder.events, (std::vector<Event>{{PlayerState::Reload, false}, {PlayerState::Reload, true}}));
    EXPECT_TRUE(manager.IsStateActive(PlayerState::Reload));
}

TEST(FixedInputEventTest, AnswersOnlyForTheTickItWasSetIn) {
    FixedInputEvent e;
    // Tick 0 is included because an event that was never set must not look like one set in tick 0.
    for (const uint32_t tick : {0u, 1u, 7u}) EXPECT_FALSE(e.IsSet(tick));
    e.Set(7);
    EXPECT_TRUE(e.IsSet(7));
    // The test is for equality: neither the tick before nor the tick after counts.
    EXPECT_FALSE(e.IsSet(6));
    EXPECT_FALSE(e.IsSet(8));
}

TEST(FixedTickSystemTest, CountsUpdatesInOneSingleton) {
    bm::World world{"FixedTickWorld", bm::WorldFlags::Game | bm::WorldFlags::Server};
    FixedTickSystem& system = world.GetOrCreateSystem<FixedTickSystem>();
    // The singleton exists with a count of 0 once the system is created, before its first Update.
    EXPECT_EQ(world.GetSingleton<FixedTickSystem::Singleton>().Tick, 0u);
    for (int i = 0; i < 3; ++i) system.Update();
    EXPECT_EQ(world.GetSingleton<FixedTickSystem::Singleton>().Tick, 3u);
    // Three updates must have changed the same entity and not added one each time.
    EXPECT_EQ(world.CreateQuery(bm::QueryDesc().WithAll<FixedTickSystem::Singleton>()).CalculateEntityCount(), 1);
}

TEST(PlayerUtilitiesTest, LocalPlayerAndLinkedGroup) {
    bm::World world{"HelperWorld", bm::WorldFlags::Game | bm::WorldFlags::Client};
    const bm::Entity mine = world.CreateEntity();
    const bm::Entity theirs = world.CreateEntity();
    // Asked before the tag is added, so an entity without it must give false and not fail.
    EXPECT_FALSE(PlayerUtilities::IsLocalPlayer(mine, world));
    world.AddComponent<bm::GhostOwnerIsLocal>(mine);
    EXPECT_TRUE(PlayerUtilities::IsLocalPlayer(mine, world));
    EXPECT_FALSE(PlayerUtilities::IsLocalPlayer(theirs, world));

    auto group = world.AddBuffer<bm::LinkedEntityGroup>(mine);
    group.Add({mine});
    EXPECT_TRUE(EntityHelper::ContainsEntity(group, mine));
    EXPECT_FALSE(EntityHelper::ContainsEntity(group, theirs));
}

TEST(PlayerNameTest, NamesAreCutAtACharacterBoundaryAndNeverOverflow) {
    std::string name;
    for (int i = 0; i < 40; ++i) name += "\xC3\xA9";  // 80 bytes of two-byte characters
    ThirdPersonPlayer player;
    player.PlayerName = bm::FixedString64Bytes(name);
    // 30 characters of two bytes make 60. Byte 61 would be the first half of the 31st character,
    // so it is dropped as well.
    EXPECT_EQ(player.PlayerName.Length(), 60u) << "61 would split a character";
    EXPECT_EQ(player.PlayerName.View(), name.substr(0, 60));

    // A record from the network claiming more text than the field holds.
    unsigned char raw[64];
    std::memset(raw, 'a', sizeof(raw));
    // The length is kept in the first two bytes, so 0xFF in both claims 65535 bytes of text,
    // whichever byte comes first.
    raw[0] = raw[1] = 0xFF;
    // Writing the raw bytes goes round the constructor that would cut the text, so View itself has
    // to limit the length.
    std::memcpy(static_cast<void*>(&player.PlayerId), raw, sizeof(raw));
    EXPECT_LE(player.PlayerId.View().size(), bm::FixedString64Bytes::Capacity);
}

}  // namespace
}  // namespace game
