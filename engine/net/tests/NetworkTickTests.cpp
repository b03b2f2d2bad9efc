// Network ticks (wrap-safe comparisons) and tick-rate defaults.
#include "engine/net/ClientServerTickRate.h"
#include "engine/net/NetworkTick.h"

#include <gtest/gtest.h>

namespace bm {
namespace {

// Pins down tick arithmetic on a counter that wraps, then the values a tick rate settles on once
// its defaults are resolved. The invalid tick serializes as zero while tick 0 is valid, so the two
// must stay distinct when serialized, and adding to an invalid tick must not make it valid.
TEST(NetworkTickTest, InvalidTickIsRawZeroAndNeverNewer) {
    const NetworkTick invalid;
    EXPECT_FALSE(invalid.IsValid());
    EXPECT_EQ(invalid.SerializedData(), 0u);
    EXPECT_FALSE(invalid.IsNewerThan(NetworkTick(1)));
    EXPECT_FALSE(NetworkTick(1).IsNewerThan(invalid));
    EXPECT_FALSE((invalid + 5).IsValid());
    EXPECT_TRUE(NetworkTick(0).IsValid());
    EXPECT_EQ(NetworkTick::FromSerialized(NetworkTick(1234).SerializedData()), NetworkTick(1234));
}

TEST(NetworkTickTest, ComparisonsAndDistancesSurviveTheWrap) {
    constexpr uint32_t top = NetworkTick::IndexMask;
    struct Case {
        uint32_t a;
        uint32_t b;
        int32_t since;  // a.TicksSince(b)
    };
    // Across the wrap the short way round counts: from top - 2 to 3 the steps are top - 1, top, 0,
    // 1, 2, 3, so the distance is 6.
    const Case cases[] = {{10, 9, 1}, {9, 10, -1}, {5, 5, 0}, {0, top, 1}, {3, top - 2, 6}, {top, 0, -1}, {100, 0, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b);
        const NetworkTick a(c.a), b(c.b);
        EXPECT_EQ(a.TicksSince(b), c.since);
        EXPECT_EQ(a.IsNewerThan(b), c.since > 0);
    }
    EXPECT_EQ(NetworkTick(top) + 1, NetworkTick(0));
    EXPECT_EQ(NetworkTick(0) - 1, NetworkTick(top));
    EXPECT_EQ((NetworkTick(top - 1) + 5).TickIndexForValidTick(), 3u);
}

TEST(ClientServerTickRateTest, ResolveDefaultsFillsOnlyWhatIsUnsetAndClampsSendRate) {
    ClientServerTickRate zero;
    zero.ResolveDefaults();
    EXPECT_EQ(zero.SimulationTickRate, 60);
    EXPECT_EQ(zero.PredictedFixedStepSimulationTickRatio, 1);
    EXPECT_EQ(zero.NetworkTickRate, 60);
    EXPECT_EQ(zero.MaxSimulationStepsPerFrame, 4);

    // A network rate of 90 is cut to the 30 simulated ticks a second, and -3 steps counts as
    // unset.
    ClientServerTickRate tuned{30, 2, 90, -3};
    tuned.ResolveDefaults();
    EXPECT_EQ(tuned.SimulationTickRate, 30);
    EXPECT_EQ(tuned.PredictedFixedStepSimulationTickRatio, 2);
    EXPECT_EQ(tuned.NetworkTickRate, 30);
    EXPECT_EQ(tuned.MaxSimulationStepsPerFrame, 4);

    ClientServerTickRate half{60, 1, 20, 1};
    half.ResolveDefaults();
    EXPECT_EQ(half.SimulationTicksPerNetworkTick(), 3);
}

}  // namespace
}  // namespace bm
