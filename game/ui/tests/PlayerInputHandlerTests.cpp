// The HUD owner: the stopwatch text at its width changes, and stopwatch updates ignored while the
// player is dead or switching servers.
#include "game/ui/MenuUIHandler.h"
#include "game/ui/PlayerInputHandler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace game {
namespace {

// Feeds seconds straight to the static formatter in one test, and in the other sets flags on a
// live menu and checks what the HUD object kept. The HUD is never handed the menu, so Awake has to
// make that menu the instance first.
TEST(PlayerInputHandler, StopWatchWidensAtNineMinutesAndAtAnHour) {
    struct Case {
        float seconds;
        const char* text;
    };
    // The pairs 539/540 and 3599/3600 sit on either side of a width change. 59.9 shows that
    // fractions are dropped, not rounded, and negative or non-finite input reads as zero.
    const Case cases[] = {
        {0.0f, "+0:00"},        {59.9f, "+0:59"},       {539.0f, "+8:59"},     {540.0f, "+09:00"},
        {3599.0f, "+59:59"},    {3600.0f, "+01:00:00"}, {86399.0f, "+23:59:59"}, {-5.0f, "+0:00"},
        {std::numeric_limits<float>::quiet_NaN(), "+0:00"}, {std::numeric_limits<float>::infinity(), "+0:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(PlayerInputHandler::FormatStopWatch(c.seconds), c.text);
    }
}

TEST(PlayerInputHandler, StopWatchHoldsWhileThePlayerIsDeadOrSwitchingServers) {
    MenuUIHandler menu;
    ASSERT_TRUE(menu.Awake());
    PlayerInputHandler hud;
    hud.SetStopWatchTimerValue(61.0f);
    EXPECT_EQ(hud.stopWatchText, "+1:01");

    // The flags are raised one at a time, so each has to block an update alone: 75 and then 80 are
    // dropped and 61 stays.
    menu.isPlayerDeadAndDisconnected = true;
    hud.SetStopWatchTimerValue(75.0f);
    menu.isPlayerDeadAndDisconnected = false;
    menu.isPlayerSwitchingServer = true;
    hud.SetStopWatchTimerValue(80.0f);
    EXPECT_EQ(hud.stopWatchText, "+1:01");
    // The survival time in the score is held back together with the text.
    EXPECT_FLOAT_EQ(hud.playerScoreData.SurvivalTime, 61.0f);

    menu.isPlayerSwitchingServer = false;
    hud.SetStopWatchTimerValue(90.0f);
    EXPECT_EQ(hud.stopWatchText, "+1:30");
}

}  // namespace
}  // namespace game
