// The menu-to-worlds bridge: joins, the weapon-change cool-down and passing the menu state on.
#include "engine/core/LogCapture.h"
#include "game/startup/tests/StartupFixture.h"

#include "game/match/GameManagementSystem.h"
#include "game/match/GameUISystem.h"
#include "game/ui/MenuUIHandler.h"
#include "engine/input/InputSystem.h"

namespace game::testing {
namespace {

// Fires the static events of MenuUIHandler and checks what GameUISystem makes of them in the local
// world: join and disconnect requests, log lines and fields set on the menu. The menu has to be
// awake before SetUIReferences is called, so SetUp does them in that order. The events belong to
// the process and not to a world, so the system's handlers have to go when its world does. The
// input test has a fixture without a menu and builds its local world itself.
class GameUI : public StartupFixture {
protected:
    void SetUp() override {
        StartupFixture::SetUp();
        local_ = &LocalWorldWithResources();
        ui_ = local_->GetExistingSystem<GameUISystem>();
        ASSERT_NE(ui_, nullptr);
        ui_->SignedInPlayer = [] { return std::pair<std::string, std::string>{"Ada#1234", "player-7"}; };
        menu_.Awake();
        ui_->SetUIReferences();
    }
    void TearDown() override {
        MenuUIHandler::Instance = nullptr;
        StartupFixture::TearDown();
    }

    bm::World* local_ = nullptr;
    GameUISystem* ui_ = nullptr;
    MenuUIHandler menu_;
};

TEST_F(GameUI, WeaponChangesWithinOneSecondOfTheLastAreRefused) {
    bm::LogCapture log;
    MenuUIHandler::OnWeaponChange.Invoke(2);
    EXPECT_EQ(log.Count("Created Weapon Change Request To Switch To Weapon Index 2"), 1u);

    local_->Step(0.5f);
    menu_.isPlayerSwitchingGun = true;
    MenuUIHandler::OnWeaponChange.Invoke(3);
    EXPECT_TRUE(log.Contains("Weapon change is on cooldown. Please wait."));
    EXPECT_FALSE(menu_.isPlayerSwitchingGun);
    EXPECT_FALSE(log.Contains("Switch To Weapon Index 3"));

    // The cool-down runs from the last accepted change: the refused one at 0.5 s does not restart
    // it, so at 0.5 + 0.6 = 1.1 s a change passes, although only 0.6 s after the refusal.
    local_->Step(0.6f);
    MenuUIHandler::OnWeaponChange.Invoke(1);
    EXPECT_EQ(log.Count("Created Weapon Change Request To Switch To Weapon Index 1"), 1u);
}

TEST_F(GameUI, JoinEventBecomesAJoinRequestAndABadPortIsRefused) {
    bm::LogCapture log;
    // A port has 16 bits, so 70000 is above the highest, 65535. The second call has a good port
    // but a host name, which is refused where a numeric address passes.
    MenuUIHandler::OnJoinButtonCliecked.Invoke("70000", "127.0.0.1", false, 0, Map::BigCityMap);
    EXPECT_TRUE(log.Contains("Unable to parse Join IP or Port fields"));
    MenuUIHandler::OnJoinButtonCliecked.Invoke("7979", "localhost", false, 0, Map::BigCityMap);
    EXPECT_EQ(log.Count("Unable to parse Join IP or Port fields"), 2u);
    EXPECT_EQ(local_->Query<const GameManagementSystem::JoinRequest>().CalculateEntityCount(), 0);

    MenuUIHandler::OnJoinButtonCliecked.Invoke("7979", "10.0.0.2", true, 3, Map::BeachMap);
    const auto joins = local_->Query<const GameManagementSystem::JoinRequest>().ToComponentArray<GameManagementSystem::JoinRequest>();
    ASSERT_EQ(joins.size(), 1u);
    EXPECT_EQ(joins[0].EndPoint, *bm::Endpoint::Parse("10.0.0.2", 7979));
    // The signed-in name is "Ada#1234"; the part from the # on is cut off for the join.
    EXPECT_EQ(joins[0].LocalPlayerName, "Ada");
    EXPECT_EQ(joins[0].LocalPlayerId, "player-7");
    EXPECT_TRUE(joins[0].Spectator);
    EXPECT_EQ(joins[0].LocalPlayerVisualIndex, 3);
    EXPECT_EQ(joins[0].mapName, 1);
}

TEST_F(GameUI, MenuStateIsPassedOnOnlyWhenItChanges) {
    bm::LogCapture log;
    StepAll(3);
    EXPECT_FALSE(log.Contains("Current Menu State"));

    local_->AddComponent(local_->CreateEntity(), GameManagementSystem::HostRequest{bm::Endpoint::AnyIpv4(0), 0});
    StepAll(3);
    // Three updates in the same state give one line, so the state is passed on at the change and
    // not per update.
    EXPECT_EQ(log.Count("Current Menu State : [Connecting]"), 1u);
    EXPECT_EQ(menu_.LastKnownMenuState, MenuState::Connecting);
}

TEST_F(GameUI, DisconnectEventBecomesADisconnectRequest) {
    MenuUIHandler::OnDisconnectButtonCliecked.Invoke();
    EXPECT_EQ(local_->Query<const GameManagementSystem::DisconnectRequest>().CalculateEntityCount(), 1);
}

TEST_F(GameUI, HandlersGoWithTheirWorld) {
    int others = 0;
    const auto other = MenuUIHandler::OnWeaponChange.Subscribe([&](int) { ++others; });
    local_->Dispose();
    EXPECT_FALSE(MenuUIHandler::OnJoinButtonCliecked.HasSubscribers());
    EXPECT_FALSE(MenuUIHandler::OnDisconnectButtonCliecked.HasSubscribers());
    // The test's own handler keeps this event subscribed, so HasSubscribers would say nothing
    // here; instead the event is fired to show that the other handler survives the disposal.
    MenuUIHandler::OnWeaponChange.Invoke(1);
    EXPECT_EQ(others, 1);
    MenuUIHandler::OnWeaponChange.Unsubscribe(other);
}

class GameUIInput : public StartupFixture {};

TEST_F(GameUIInput, StartingCreatesItsOwnEnabledGameplayActions) {
    bm::World& local = bootstrap_.CreateLocalWorld(ServerConnectionUtils::kLocalWorldName);
    bm::World::SetDefaultWorld(&local);
    auto* ui = local.GetExistingSystem<GameUISystem>();
    ASSERT_NE(ui, nullptr);
    bm::InputSystem input;
    // Input has to be set before the worlds are stepped, as the system creates its actions during
    // those steps.
    ui->Input = &input;
    StepAll(2);
    ASSERT_TRUE(ui->InputActions);
    EXPECT_TRUE(ui->InputActions->DefaultMap().Enabled());
    EXPECT_TRUE(ui->InputActions->DefaultMap().Jump().Enabled());
    // The actions live on the input system, which this test owns.
    ui->InputActions.reset();
}

}  // namespace
}  // namespace game::testing
