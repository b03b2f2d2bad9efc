// Command-line reading for the start: thin clients, the server port and settings file.
#include "game/startup/CommandLineConfig.h"

#include "engine/core/CommandLine.h"
#include "engine/core/Log.h"
#include "game/startup/NetCodeBootstrap.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace game {

// Turns the program's arguments into static values that the rest of the start-up reads. There are
// two separate paths: the thin-client count is read on first request or by an explicit Initialize,
// while the port, open flag and settings path are filled only by ParseServerEndpoint. A missing or
// unreadable value falls back to zero thin clients or to the default endpoint, with a log line
// where an option is incomplete or wrong.
bool CommandLineConfig::RunsHeadless = false;
bm::Endpoint CommandLineConfig::ServerEndpoint;
bool CommandLineConfig::ServerRunsOpen = false;
std::string CommandLineConfig::ServerSettingsPath;
ServerSettingsFile CommandLineConfig::ServerSettings;
// Tells "not read yet" apart from "read, and no thin clients asked for", since the count is 0 in
// both cases.
bool CommandLineConfig::initialized_ = false;
int CommandLineConfig::targetThinClientWorldCount_ = 0;

namespace {

// Accepts the text only if all of it is one number of type T. std::from_chars stops at the first
// character that does not fit and still reports success, so the comparison with end is what
// refuses "12x". A value out of range, such as 70000 for uint16_t, comes back as an error. Leading
// spaces and a plus sign are refused too.
template <typename T>
std::optional<T> ParseWhole(const std::string& text) {
    T value{};
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || at != end) return std::nullopt;
    return value;
}

}  // namespace

int CommandLineConfig::TargetThinClientWorldCount() {
    EnsureInitialized();
    return targetThinClientWorldCount_;
}

// An earlier call to Initialize wins, because it sets the flag and the program's own command line
// is then not read over it.
void CommandLineConfig::EnsureInitialized() {
    if (!initialized_) Initialize(bm::CommandLine::Get());
}

// RunsHeadless keeps its value, since the program sets it and it is not read from the arguments.
void CommandLineConfig::Reset() {
    initialized_ = false;
    targetThinClientWorldCount_ = 0;
    ServerEndpoint = bm::Endpoint();
    ServerRunsOpen = false;
    ServerSettingsPath.clear();
    ServerSettings = {};
}

void CommandLineConfig::Initialize(const std::vector<std::string>& arguments) {
    // Set before any parsing, so a missing or bad count is logged once and not again at every
    // query.
    initialized_ = true;
    targetThinClientWorldCount_ = 0;
    const auto option = std::find(arguments.begin(), arguments.end(), kThinClientArg);
    if (option == arguments.end()) return;
    const size_t valueIndex = static_cast<size_t>(option - arguments.begin()) + 1;
    int count = 0;
    if (valueIndex < arguments.size()) {
        if (const auto parsed = ParseWhole<int>(arguments[valueIndex])) {
            count = *parsed;
        } else {
            bm::Log::Error("[CLI] Cannot parse commandline arg {0} '{1}' as int count (for arg '{2}')!", valueIndex,
                           arguments[valueIndex], kThinClientArg);
        }
    } else {
        bm::Log::Error("[CLI] Expecting an int count arg after commandline arg '--enable-thin-clients' but there was none!");
    }
    targetThinClientWorldCount_ = count;
    bm::Log::Info("[CLI] ThinClients enabled via commandline arg '{0} '{1}'. Behaviour: {2}.", kThinClientArg, count,
                  RunsHeadless ? "AutoMatchmake" : "Follow Main Client");
}

void CommandLineConfig::ParseServerEndpoint(const std::vector<std::string>& arguments) {
    ServerRunsOpen = std::find(arguments.begin(), arguments.end(), kOpenArg) != arguments.end();
    const auto settings = std::find(arguments.begin(), arguments.end(), ServerSettingsFile::kArg);
    // The test against end() comes first, because stepping past end() is not allowed. A trailing
    // option without a value gives an empty path.
    ServerSettingsPath = settings != arguments.end() && settings + 1 != arguments.end() ? *(settings + 1) : std::string();
    // Assigned before the port is looked for, so both early returns below leave the default
    // endpoint in place.
    ServerEndpoint = NetCodeBootstrap::DefaultServerEndpoint();
    const auto option = std::find(arguments.begin(), arguments.end(), kPortArg);
    if (option == arguments.end() || option + 1 == arguments.end()) {
        bm::Log::Warning("[CLI] Expecting commandline arg '{0}' followed by a port, but not set! Using hardcodedFallbackAddress '{1}'!",
                         kPortArg, ServerEndpoint.ToString());
        return;
    }
    const std::string& value = *(option + 1);
    // The type sets the range: "65535" is accepted, while "65536" and "-1" are refused.
    const auto port = ParseWhole<uint16_t>(value);
    if (!port) {
        bm::Log::Error("[CLI] Cannot parse '-port' arg: '{0}' not a ushort!", value);
        return;
    }
    ServerEndpoint = bm::Endpoint::AnyIpv4(*port);
    bm::Log::Info("[CLI] Found and correctly parsed '-port' arg as '{0}'!", ServerEndpoint.ToString());
}

}  // namespace game
