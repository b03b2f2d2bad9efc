// The menu controller: one instance at a time, the first disconnect of a life wins, a kill shows
// the killed screen instead of leaving, and a new character clears the flags a death set.
#include "game/ui/MenuUIHandler.h"

#include <gtest/gtest.h>

#include <memory>

namespace game {
namespace {

TEST(MenuUIHandler, OnlyTheFirstLiveHandlerIsTheInstanceAndItsEndFreesThePlace) {
    auto first = std::make_unique<MenuUIHandler>();
    MenuUIHandler second;
    EXPECT_TRUE(first->Awake());
    EXPECT_FALSE(second.Awake());
    EXPECT_EQ(MenuUIHandler::Instance, first.get());
    first.reset();
    EXPECT_EQ(MenuUIHandler::Instance, nullptr);
    EXPECT_TRUE(second.Awake());
    EXPECT_EQ(MenuUIHandler::Instance, &second);
}

TEST(MenuUIHandler, DisconnectsOncePerLifeAndAKillShowsTheKilledScreenInsteadOfLeaving) {
    struct Case {
        const char* name;
        ClientDisconnectReason reason;
        int kills, leaves;
    };
    const Case cases[] = {
        {"killed", ClientDisconnectReason::ClientGotKilled, 1, 0},
        {"quit", ClientDisconnectReason::ClientQuitTheGame, 0, 1},
        {"lost the server", ClientDisconnectReason::ClientDisconnectedFromServer, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MenuUIHandler menu;
        int kills = 0, leaves = 0;
        menu.OnPlayerKilled = [&] { ++kills; };
        const auto subscription = MenuUIHandler::OnDisconnectButtonCliecked.Subscribe([&] { ++leaves; });

        menu.OnDisconnectButton(c.reason);
        menu.OnDisconnectButton(ClientDisconnectReason::ClientQuitTheGame);  // ignored: already out
        EXPECT_EQ(kills, c.kills);
        EXPECT_EQ(leaves, c.leaves);
        EXPECT_EQ(menu.lastDisconnectReason, c.reason);
        MenuUIHandler::OnDisconnectButtonCliecked.Unsubscribe(subscription);
    }
}

TEST(MenuUIHandler, ANewCharacterEndsTheDeathAndTheSwitchesAndShowsTheHud) {
    MenuUIHandler menu;
    int huds = 0;
    menu.ShowInGameHud = [&] { ++huds; };
    menu.OnDisconnectButton(ClientDisconnectReason::ClientGotKilled);
    menu.isPlayerSwitchingGun = true;
    menu.isPlayerSwitchingServer = true;

    menu.OnCharacterInstantiated();
    EXPECT_FALSE(menu.isPlayerDeadAndDisconnected);
    EXPECT_FALSE(menu.isPlayerSwitchingGun);
    EXPECT_FALSE(menu.isPlayerSwitchingServer);
    EXPECT_EQ(huds, 1);
    // Alive again, so the next disconnect counts.
    menu.OnDisconnectButton(ClientDisconnectReason::ClientQuitTheGame);
    EXPECT_EQ(menu.lastDisconnectReason, ClientDisconnectReason::ClientQuitTheGame);
}

}  // namespace
}  // namespace game
