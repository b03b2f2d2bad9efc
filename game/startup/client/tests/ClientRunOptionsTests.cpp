// The windowed client's engine options: good values are taken, bad ones are refused with an
// error and leave the default, and host and join do not mix.
#include "game/startup/client/ClientRunOptions.h"

#include <gtest/gtest.h>

namespace game {
namespace {

// Checks option parsing and the screenshot schedule with tables of cases, without opening a window
// or starting a match. The first test runs each argument list through Parse, then compares the
// number of errors and inspects the resulting options. The second fills in the options directly
// and asks ScreenshotFor about chosen frames. Each check carries its case's name, so a failure
// points to its row.
TEST(ClientRunOptionsTest, GoodValuesAreTakenAndBadOnesRefused) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        // The exact number of messages, so a bad value reported twice fails as well as one passed
        // over in silence.
        size_t errors;
        // A plain function pointer, which the lambdas below convert to because they capture
        // nothing.
        bool (*check)(const ClientRunOptions&);
    };
    // Several rows sit on a limit: look 14 is the last of 15 and 15 is refused, port 70000 is past
    // the 65535 that 16 bits hold, and frame counts start at 1. When host and join are both given,
    // the host port stays, the join is dropped and one error is reported.
    const Case cases[] = {
        {"host with bots as a spectator", {"--host", "7979", "--bots", "3", "--spectator", "--map", "BeachMap"}, 0,
         [](const ClientRunOptions& o) { return o.HostPort == 7979 && o.Bots == 3 && o.Spectator && o.MatchMap == Map::BeachMap; }},
        {"join", {"--join", "127.0.0.1:8000", "--look", "14", "--name", "Ann"}, 0,
         [](const ClientRunOptions& o) {
             return o.JoinEndpoint && o.JoinEndpoint->Port() == 8000 && o.Look == 14 && o.PlayerName == "Ann" && !o.HostPort;
         }},
        {"screenshots", {"--screenshot-after", "300", "--screenshot-path", "/tmp/a.png", "--quit-after", "305", "--headless"}, 0,
         [](const ClientRunOptions& o) {
             return o.ScreenshotAfterFrames == 300u && o.QuitAfterFrames == 305u && o.ScreenshotPath == "/tmp/a.png" && o.Headless;
         }},
        {"port out of range", {"--host", "70000"}, 1, [](const ClientRunOptions& o) { return !o.HostPort && !o.PlaysAMatch(); }},
        {"port with junk", {"--host", "79x"}, 1, [](const ClientRunOptions& o) { return !o.HostPort; }},
        {"join without port", {"--join", "127.0.0.1"}, 1, [](const ClientRunOptions& o) { return !o.JoinEndpoint; }},
        {"join with a name, not an address", {"--join", "server;rm:80"}, 1, [](const ClientRunOptions& o) { return !o.JoinEndpoint; }},
        {"unknown map", {"--map", "Atlantis"}, 1, [](const ClientRunOptions& o) { return !o.MatchMap; }},
        {"look past the list", {"--look", "15"}, 1, [](const ClientRunOptions& o) { return o.Look == 0; }},
        {"too many bots", {"--bots", "99"}, 1, [](const ClientRunOptions& o) { return o.Bots == 0; }},
        {"name too long", {"--name", std::string(64, 'x')}, 1, [](const ClientRunOptions& o) { return o.PlayerName == "Player"; }},
        {"zero frames", {"--screenshot-after", "0"}, 1, [](const ClientRunOptions& o) { return !o.ScreenshotAfterFrames; }},
        {"screenshot cadence", {"--screenshot-every", "30"}, 0, [](const ClientRunOptions& o) { return o.ScreenshotEveryFrames == 30u; }},
        {"zero cadence", {"--screenshot-every", "0"}, 1, [](const ClientRunOptions& o) { return !o.ScreenshotEveryFrames; }},
        {"missing value", {"--bots"}, 1, [](const ClientRunOptions& o) { return o.Bots == 0; }},
        {"host and join", {"--host", "7000", "--join", "127.0.0.1:7001"}, 1,
         [](const ClientRunOptions& o) { return o.HostPort == 7000 && !o.JoinEndpoint; }},
        {"other programs' options are left alone", {"--enable-thin-clients", "3", "--connect-port", "7979"}, 0,
         [](const ClientRunOptions& o) { return !o.PlaysAMatch(); }},
    };
    for (const Case& c : cases) {
        // The program's own name takes the first place, as in a real command line, and the case's
        // options follow it.
        std::vector<std::string> arguments = {"brackmoor"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        std::vector<std::string> errors;
        const ClientRunOptions options = ClientRunOptions::Parse(arguments, &errors);
        EXPECT_EQ(errors.size(), c.errors) << c.name;
        EXPECT_TRUE(c.check(options)) << c.name;
    }
}

// Which frames a scripted run writes, and where: one shot at the given path, or a numbered series.
TEST(ClientRunOptionsTest, ScreenshotScheduleNamesEachFrame) {
    struct Case {
        const char* name;
        std::optional<uint64_t> after, every;
        std::vector<std::pair<uint64_t, const char*>> frames;  // frame and its file, "" for none
    };
    // Frame 0 gets no shot from a cadence of 30, although it divides evenly. With a start of 100
    // the series counts from there: 100 and 130 are written, but 30 comes too early and 120 falls
    // between. Numbers are padded to six digits and not cut, so 1234560 keeps all seven.
    const Case cases[] = {
        {"none asked", std::nullopt, std::nullopt, {{1, ""}, {300, ""}}},
        {"one frame", 300, std::nullopt, {{299, ""}, {300, "/tmp/shots/run.png"}, {301, ""}, {600, ""}}},
        {"every 30 from the start", std::nullopt, 30, {{0, ""}, {29, ""}, {30, "/tmp/shots/run-000030.png"}, {45, ""},
                                                        {1234560, "/tmp/shots/run-1234560.png"}}},
        {"every 30 after 100", 100, 30, {{30, ""}, {99, ""}, {100, "/tmp/shots/run-000100.png"}, {120, ""},
                                          {130, "/tmp/shots/run-000130.png"}}},
    };
    for (const Case& c : cases) {
        // The fields are set by hand, so this test does not depend on Parse.
        ClientRunOptions options;
        options.ScreenshotPath = "/tmp/shots/run.png";
        options.ScreenshotAfterFrames = c.after;
        options.ScreenshotEveryFrames = c.every;
        for (const auto& [frame, file] : c.frames) {
            const auto path = options.ScreenshotFor(frame);
            // No screenshot becomes an empty string, to match the "" that marks such frames in the
            // table.
            EXPECT_EQ(path ? path->string() : std::string(), file) << c.name << ", frame " << frame;
        }
    }
}

}  // namespace
}  // namespace game
