// Fuzzes every route's JSON body through the real request parsing, routing, authentication and
// handlers of the services (in process, over an in-memory SQLite store). The first byte picks the
// route; the rest is the body.
#include "services/backend/ServicesBackend.h"

#include "engine/core/Log.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

using bm::services::ServicesBackend;
using Json = nlohmann::json;

// Turns each fuzz input into one HTTP request, runs it through a ServicesBackend in this process
// and aborts when the answer is not HTTP/1.1 or has a 5xx status. The first input builds a static
// Rig, which signs in a player, a server and an admin and registers a fleet server; later inputs
// reuse those tokens and ids. The chosen Route decides which token Request sends and which id
// Expand puts in the path. The backend lives as long as the process, so what one input stores is
// still there for the next, and a failure can depend on inputs that ran before it.
enum class Caller { None, Player, Server, Admin };

// The path may hold the placeholder {player} or {server}, which Expand fills in before the request
// is built; caller picks the token through Rig::TokenOf.
struct Route {
    const char* method;
    const char* path;
    Caller caller;
};

// Every route that reads a body, with the caller it is open to.
const Route kRoutes[] = {
    {"POST", "/v1/auth/anonymous", Caller::None},
    {"POST", "/v1/auth/platform", Caller::None},
    {"POST", "/v1/auth/server", Caller::None},
    {"POST", "/v1/auth/admin", Caller::None},
    {"PUT", "/v1/players/me/name", Caller::Player},
    {"POST", "/v1/cloudsave/items", Caller::Player},
    {"POST", "/v1/scripts/TotalPlayerCount", Caller::Server},
    {"POST", "/v1/scripts/GameVersionManagement", Caller::Player},
    {"POST", "/v1/scripts/DayNightCycleManagement", Caller::Player},
    {"POST", "/v1/scripts/NewServerGameConfig", Caller::Server},
    {"POST", "/v1/scripts/Missions_DataManagement", Caller::Player},
    {"POST", "/v1/scripts/PlayerDataUpdate_Management", Caller::Player},
    {"POST", "/v1/scripts/DeleteLeaderboardEntry", Caller::Server},
    {"POST", "/v1/scripts/ResetLeaderboard", Caller::Admin},
    {"POST", "/v1/scripts/uniqueUserName", Caller::Player},
    {"POST", "/v1/scripts/AddLeaderboardEntry", Caller::Server},
    {"POST", "/v1/leaderboards/longestTimeInGame/scores", Caller::Player},
    {"POST", "/v1/leaderboards/Daily_longestTimeInGame/scores/by-player-ids", Caller::Player},
    {"PUT", "/v1/documents/userTokens/{player}", Caller::Player},
    {"POST", "/v1/fleet/servers", Caller::Server},
    {"POST", "/v1/fleet/servers/{server}/heartbeat", Caller::Server},
    {"POST", "/v1/matchmaker/tickets", Caller::Player},
    {"POST", "/v1/telemetry/crash", Caller::Player},
    {"POST", "/v1/telemetry/events", Caller::Player},
    {"PUT", "/v1/admin/operator/gameVersion", Caller::Admin},
    {"PUT", "/v1/admin/operator/dayNightCycle", Caller::Admin},
    {"PUT", "/v1/admin/operator/serverConfig/1", Caller::Admin},
    {"PUT", "/v1/admin/operator/missions", Caller::Admin},
    {"PUT", "/v1/admin/operator/dataReset", Caller::Admin},
    {"POST", "/v1/admin/notices", Caller::Admin},
};

// Content-Length is the body's byte count, so fuzz bytes containing NULs or blank lines still form
// one body. An empty token leaves the Authorization header out, which is how Caller::None routes
// are called.
std::string Request(const std::string& method, const std::string& path, const std::string& body,
                    const std::string& token) {
    std::string text = method + " " + path + " HTTP/1.1\r\nHost: fuzz\r\nContent-Type: application/json\r\n";
    if (!token.empty()) text += "Authorization: Bearer " + token + "\r\n";
    text += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    return text;
}

// Parses what follows the first blank line, with exceptions turned off: a response without a blank
// line, or with a body that is not JSON, gives a discarded value instead of throwing here. Calling
// value() on that result does throw, so a broken sign-in stops the Rig's constructor.
Json AnswerBody(const std::string& response) {
    const size_t start = response.find("\r\n\r\n");
    return Json::parse(start == std::string::npos ? std::string() : response.substr(start + 4), nullptr, false);
}

struct Rig {
    std::filesystem::path dir;
    std::unique_ptr<ServicesBackend> backend;
    std::string player, playerId, server, serverId, admin;

    Rig() {
        bm::Log::SetEnabled(false);
        // The process id in the name keeps fuzzing processes that run side by side out of each
        // other's telemetry file.
        dir = std::filesystem::temp_directory_path() / ("bm-fuzz-http-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        bm::services::ServicesSettings settings;
        settings.databasePath = ":memory:";
        settings.telemetryPath = (dir / "telemetry.jsonl").string();
        settings.telemetryMaxBytes = 1 << 20;
        settings.serverCredential = "fuzz-server-credential";
        settings.adminCredential = "fuzz-admin-credential";
        settings.devPlatformKey = "fuzz-dev-platform-key";
        settings.launcherEnabled = false;
        // Every input comes from the same few callers at full speed, so an ordinary limit would
        // soon refuse requests before they reached a handler.
        settings.rateLimitPerSecond = 1e12;
        settings.rateLimitBurst = 1e12;
        backend = std::make_unique<ServicesBackend>(settings);
        const Json signedIn = Call("POST", "/v1/auth/anonymous", {{"environment", "qa"}, {"installId", "fuzz-install-000000000"}}, "");
        player = signedIn.value("token", "");
        playerId = signedIn.value("playerId", "");
        server = Call("POST", "/v1/auth/server", {{"environment", "qa"}, {"credential", settings.serverCredential}}, "").value("token", "");
        admin = Call("POST", "/v1/auth/admin", {{"environment", "qa"}, {"credential", settings.adminCredential}}, "").value("token", "");
        // Has to follow the server sign-in, because registering is done with the server's token.
        // The id it returns fills {server} in the heartbeat path.
        serverId = Call("POST", "/v1/fleet/servers",
                        {{"queueName", "fuzz"}, {"map", 1}, {"address", "127.0.0.1"}, {"port", 7979}, {"capacity", 8}}, server)
                       .value("serverId", "");
        // Without these, later inputs would be turned away at authentication or name no registered
        // server, and the run would look healthy while testing very little.
        if (player.empty() || server.empty() || admin.empty() || serverId.empty()) std::abort();
    }

    // For the well-formed set-up requests only. Fuzz bytes go straight to Request, since dump()
    // would re-encode them and throws on invalid UTF-8.
    Json Call(const std::string& method, const std::string& path, const Json& body, const std::string& token) {
        return AnswerBody(backend->HandleRequestBytes(Request(method, path, body.dump(), token)));
    }

    std::string TokenOf(Caller caller) const {
        switch (caller) {
            case Caller::None: return {};
            case Caller::Player: return player;
            case Caller::Server: return server;
            case Caller::Admin: return admin;
        }
        return {};
    }
};

// Works on its own copy of the path, so kRoutes stays as written, and replaces the first
// occurrence of each placeholder. With serverId "abc", "/v1/fleet/servers/{server}/heartbeat"
// becomes "/v1/fleet/servers/abc/heartbeat".
std::string Expand(std::string path, const Rig& rig) {
    for (const auto& [name, value] : {std::pair<std::string, std::string>{"{player}", rig.playerId}, {"{server}", rig.serverId}}) {
        if (const size_t at = path.find(name); at != std::string::npos) path.replace(at, name.size(), value);
    }
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Rig rig;
    // An empty input has no route byte, and size - 1 below would wrap round to a huge length.
    if (size == 0) return 0;
    // The modulo maps any byte to a route: with 30 routes, byte 34 picks index 4, the player name
    // route. Reordering or inserting routes therefore changes which route a saved input reaches.
    const Route& route = kRoutes[data[0] % std::size(kRoutes)];
    const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string response =
        rig.backend->HandleRequestBytes(Request(route.method, Expand(route.path, rig), body, rig.TokenOf(route.caller)));
    // Every answer is a status line and a JSON body; a 5xx means a handler failed on input it
    // should have refused.
    if (!response.starts_with("HTTP/1.1 ")) std::abort();
    // "HTTP/1.1 " is nine characters long, so index 9 is the first digit of the status. The prefix
    // check has to come first, as compare throws when the start lies beyond the end of the string.
    if (response.compare(9, 1, "5") == 0) std::abort();
    return 0;
}
