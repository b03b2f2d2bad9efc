// The windowed client's engine options: good values are taken, bad ones are refused with an
// error and leave the default, and host and join do not mix.
#include "game/startup/client/ClientRunOptions.h"

#include <gtest/gtest.h>

namespace game {
namespace {

TEST(ClientRunOptionsTest, GoodValuesAreTakenAndBadOnesRefused) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        size_t errors;
        bool (*check)(const ClientRunOptions&);
    };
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
        {"missing value", {"--bots"}, 1, [](const ClientRunOptions& o) { return o.Bots == 0; }},
        {"host and join", {"--host", "7000", "--join", "127.0.0.1:7001"}, 1,
         [](const ClientRunOptions& o) { return o.HostPort == 7000 && !o.JoinEndpoint; }},
        {"other programs' options are left alone", {"--enable-thin-clients", "3", "--connect-port", "7979"}, 0,
         [](const ClientRunOptions& o) { return !o.PlaysAMatch(); }},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"brackmoor"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        std::vector<std::string> errors;
        const ClientRunOptions options = ClientRunOptions::Parse(arguments, &errors);
        EXPECT_EQ(errors.size(), c.errors) << c.name;
        EXPECT_TRUE(c.check(options)) << c.name;
    }
}

}  // namespace
}  // namespace game
