// Log output reaches capture sinks verbatim and stops when switched off.
#include "engine/core/Log.h"
#include "engine/core/LogCapture.h"

#include <gtest/gtest.h>

namespace bm {

// Checks, with a LogCapture alive during the calls, that messages arrive formatted with their
// level and that a disabled log drops them.
TEST(Log, PositionalArgumentsAndCapture) {
    LogCapture capture;
    Log::Info("Host request recived at Port : {0}, creating host request.", 7979);
    // Arguments are picked by index, not by order, so {1} takes "a".
    Log::Warning("{1} before {0}", "b", "a");
    ASSERT_EQ(capture.Lines().size(), 2u);
    EXPECT_EQ(capture.Lines()[0].text, "Host request recived at Port : 7979, creating host request.");
    EXPECT_EQ(capture.Lines()[1].text, "a before b");
    EXPECT_EQ(capture.Lines()[1].level, LogLevel::Warning);
}

TEST(Log, SwitchedOffWritesNothing) {
    LogCapture capture;
    Log::SetEnabled(false);
    Log::Error("hidden");
    // The switch belongs to Log itself rather than to an instance, so leaving it off would silence
    // later tests in the same program.
    Log::SetEnabled(true);
    Log::Error("shown");
    EXPECT_FALSE(capture.Contains("hidden"));
    EXPECT_EQ(capture.Count("shown"), 1u);
}

}  // namespace bm
