// The settings the game resources hand the netcode: tick rates and the polled-events horizon.
#include "game/common/GameResources.h"

#include <gtest/gtest.h>

namespace game {
namespace {

// Checks the values GameResources derives for the netcode, first with its defaults and then with
// changed tuning or ticks near zero.
TEST(GameResourcesSettings, TickRateSettingsComeFromTheResources) {
    const bm::ClientServerTickRate rate = GameResources{}.GetClientServerTickRate();
    EXPECT_EQ(rate.SimulationTickRate, 60);
    EXPECT_EQ(rate.NetworkTickRate, 60);
    EXPECT_EQ(rate.PredictedFixedStepSimulationTickRatio, 1);
    EXPECT_EQ(rate.MaxSimulationStepsPerFrame, 4);

    // The defaults use 60 for both rates and would hide a swap of the two; 30 and 15 reveal it.
    GameResources tuned;
    tuned.TickRate = 30;
    tuned.SendRate = 15;
    tuned.MaxSimulationStepsPerFrame = 2;
    const bm::ClientServerTickRate tunedRate = tuned.GetClientServerTickRate();
    EXPECT_EQ(tunedRate.SimulationTickRate, 30);
    EXPECT_EQ(tunedRate.NetworkTickRate, 15);
    EXPECT_EQ(tunedRate.MaxSimulationStepsPerFrame, 2);
}

TEST(GameResourcesSettings, PolledEventsHorizonIs24TicksBackAndNeverWraps) {
    const GameResources defaults;
    // 0.4 s at 60 ticks spans 24 ticks, and 1000 - 24 = 976.
    EXPECT_EQ(defaults.GetOldestAllowedTickForPolledEventsTimeout(bm::NetworkTick(1000)), 976u);
    EXPECT_EQ(defaults.GetOldestAllowedTickForPolledEventsTimeout(bm::NetworkTick(24)), 0u);
    // Tick 10 lies inside the span; an unguarded unsigned 10 - 24 would wrap to 4294967282.
    EXPECT_EQ(defaults.GetOldestAllowedTickForPolledEventsTimeout(bm::NetworkTick(10)), 0u);
    EXPECT_EQ(defaults.GetOldestAllowedTickForPolledEventsTimeout(bm::NetworkTick::Invalid()), 0u);
}

}  // namespace
}  // namespace game
