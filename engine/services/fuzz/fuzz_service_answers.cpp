// Fuzzes how the services client reads answers: a stand-in transport answers one call with the
// fuzzed status and body, and the client's call must end in a result, never a crash. The first
// byte picks the status, the second the call; the rest is the body.
#include "engine/core/Clock.h"
#include "engine/core/Log.h"
#include "engine/core/Settings.h"
#include "engine/core/Tasks.h"
#include "engine/services/ServicesClient.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace {

using Json = nlohmann::json;

// Anonymous sign-in gets this fixed, well-formed answer and not the fuzzed one, so a client that
// lost its session can regain it whatever the last input was.
constexpr const char* kSignInAnswer =
    R"({"token":"fuzz-token","role":"player","environment":"qa","expiresAt":"2025-01-30T12:00:00.000Z",)"
    R"("playerId":"p1","playerName":"Player#1234","lastNotificationDate":null})";

// Takes the place of the network for the client under test. Set stores one answer and Send hands
// it out until the next Set, so a call that sends several requests gets the same status and body
// each time. The mutex keeps status and body a matching pair when the two methods run on different
// threads.
class CannedTransport final : public bm::HttpTransport {
public:
    bm::HttpResponse Send(const bm::HttpRequest& request) override {
        bm::HttpResponse response;
        std::lock_guard lock(mutex_);
        if (request.path == "/v1/auth/anonymous") {
            response.status = 200;
            response.body = kSignInAnswer;
        } else {
            response.status = status_;
            response.body = body_;
        }
        return response;
    }
    void Set(int status, std::string body) {
        std::lock_guard lock(mutex_);
        status_ = status;
        body_ = std::move(body);
    }

private:
    std::mutex mutex_;
    int status_ = 200;
    std::string body_;
};

// Holds one client with what it needs, kept for the life of the process. Members are destroyed in
// reverse order, so the client goes before the transport, settings and tasks it was given, and the
// tasks go before their clock.
struct Rig {
    bm::Clock clock;
    bm::Tasks tasks{clock, 1};
    std::unique_ptr<bm::Settings> settings;
    std::shared_ptr<CannedTransport> transport = std::make_shared<CannedTransport>();
    std::unique_ptr<bm::ServicesClient> client;

    Rig() {
        bm::Log::SetEnabled(false);
        // The process id in the directory name keeps fuzzers running side by side from sharing a
        // settings file.
        const auto dir = std::filesystem::temp_directory_path() / ("bm-fuzz-answers-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        settings = std::make_unique<bm::Settings>(dir / "settings.json");
        // The lookup answers null for every name, so the client gets no environment values through
        // it and runs do not depend on the machine's variables.
        client = std::make_unique<bm::ServicesClient>(tasks, *settings, transport, [](const char*) -> const char* { return nullptr; });
        Await(client->Initialize("qa"));
    }

    // Runs one call to its end on this thread. The continuation writes to a local through a
    // reference, so the method stays until it has run. There is no deadline: a call that never
    // completes shows up as a hang.
    template <typename T>
    void Await(bm::ServiceCall<T> call) {
        bool done = false;
        call.Then([&](bm::ServiceResult<T>& result) {
            done = true;
            if (result.Ok()) (void)result.Value();
        });
        while (!done) {
            if (tasks.Drain() == 0) std::this_thread::yield();
        }
    }
};

using Call = std::function<void(Rig&)>;

// The second input byte modulo the table size picks the entry: with 24 entries, byte 26 gives
// index 2, GetNotices. Inserting or reordering entries changes which call a saved input reaches.
const Call kCalls[] = {
    [](Rig& r) { r.Await(r.client->SignInWithPlatform("playgames", "acc", "1.abc")); },
    [](Rig& r) { r.Await(r.client->UpdatePlayerName("Nova")); },
    [](Rig& r) { r.Await(r.client->GetNotices()); },
    [](Rig& r) { r.Await(r.client->SaveRecords({{"MyStats", Json::object(), std::nullopt}})); },
    [](Rig& r) { r.Await(r.client->LoadRecords({"MyStats", "playerName"})); },
    [](Rig& r) { r.Await(r.client->LoadRecord("UserSkillData")); },
    [](Rig& r) { r.Await(r.client->LoadPublicRecords("p2", {"playerName"})); },
    [](Rig& r) { r.Await(r.client->CallScript("TotalPlayerCount", {{"action", "get"}})); },
    [](Rig& r) { r.Await(r.client->AddScore("longestTimeInGame", 12.5, {{"Kills", "1"}})); },
    [](Rig& r) { r.Await(r.client->GetScores("longestTimeInGame")); },
    [](Rig& r) { r.Await(r.client->GetPlayerScore("longestTimeInGame")); },
    [](Rig& r) { r.Await(r.client->GetScoresByPlayerIds("longestTimeInGame", {"p1", "p2"})); },
    [](Rig& r) { r.Await(r.client->GetPlayerRange("longestTimeInGame", 5)); },
    [](Rig& r) { r.Await(r.client->GetVersions("Daily_longestTimeInGame")); },
    [](Rig& r) { r.Await(r.client->GetVersionScores("Daily_longestTimeInGame", "2025-01-29T00:00:00.000Z")); },
    [](Rig& r) { r.Await(r.client->GetPlayerVersionScore("Daily_longestTimeInGame", "2025-01-29T00:00:00.000Z")); },
    [](Rig& r) { r.Await(r.client->GetDocument("userTokens", "p1")); },
    [](Rig& r) { r.Await(r.client->MergeDocument("userTokens", "p1", {{"token", "t"}}, {{"lastNotified", 0}})); },
    [](Rig& r) { r.Await(r.client->CreateTicket({{{"p1"}}, "beach", {{"location", "asia"}}})); },
    [](Rig& r) { r.Await(r.client->GetTicketStatus("abc123")); },
    [](Rig& r) { r.Await(r.client->DeleteTicket("abc123")); },
    [](Rig& r) { r.Await(r.client->RegisterServer({"beach", 1, "127.0.0.1", 7979, 8, ""})); },
    [](Rig& r) { r.Await(r.client->HeartbeatServer("abc123", 3)); },
    [](Rig& r) { r.Await(r.client->ReportCrash({{"message", "m"}})); },
};

// Picked by the first input byte modulo the table size: with 14 entries, byte 20 gives index 6,
// which is 401.
constexpr int kStatuses[] = {200, 201, 202, 204, 301, 400, 401, 403, 404, 409, 413, 429, 500, 503};

}  // namespace

// The rig is built on the first input and reused, so the session carries over from one input to
// the next. Inputs shorter than two bytes lack a selector and are skipped.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Rig rig;
    if (size < 2) return 0;
    // A 401 ends the session on the client side; sign in again so every call is tried.
    if (!rig.client->IsSignedIn()) rig.Await(rig.client->SignInAnonymously());
    // The length is passed explicitly, so zero bytes stay in the body and no terminator is needed.
    // A two-byte input gives an empty body.
    rig.transport->Set(kStatuses[data[0] % std::size(kStatuses)], std::string(reinterpret_cast<const char*>(data + 2), size - 2));
    kCalls[data[1] % std::size(kCalls)](rig);
    return 0;
}
