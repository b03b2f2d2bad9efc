// Parsing of the windowed client's engine options.
#include "game/startup/client/ClientRunOptions.h"

#include "engine/core/Log.h"

#include <charconv>

namespace game {

namespace {

// Turns the command line into a set of options in one pass from left to right, and later answers
// which frames get a screenshot and under what file name. The helpers return an empty optional for
// bad text and report nothing themselves; Parse does the reporting. A refused value is logged,
// added to the caller's list if there is one, and leaves its option unchanged, so parsing goes on
// to the next argument. An option it does not know is passed over without a message.
template <typename T>
std::optional<T> Whole(const std::string& text, T low, T high) {
    T value{};
    // from_chars skips no spaces and reports a number too big for T instead of wrapping it, so
    // 70000 fails for uint16_t. Comparing end with the end of the text refuses trailing characters
    // such as "80x".
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) return std::nullopt;
    return value;
}

std::optional<bm::Endpoint> ParseEndpoint(const std::string& text) {
    // Splits at the last colon. Text without one, or with nothing after it, is refused before the
    // address part is looked at.
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos) return std::nullopt;
    const auto port = Whole<uint16_t>(text.substr(colon + 1), 1, 65535);
    if (!port) return std::nullopt;
    return bm::Endpoint::Parse(text.substr(0, colon), *port);
}

}  // namespace

ClientRunOptions ClientRunOptions::Parse(const std::vector<std::string>& arguments, std::vector<std::string>* errors) {
    ClientRunOptions options;
    const auto fail = [&](const std::string& message) {
        bm::Log::Error("[CLI] {0}", message);
        if (errors != nullptr) errors->push_back(message);
    };
    // Starts at 1 because argument 0 is the program's own name.
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        // Stays empty for the last argument, which avoids an index past the end; needs then
        // reports the missing value.
        const std::string value = hasValue ? arguments[i + 1] : std::string();
        const auto needs = [&](const char* what) {
            if (!hasValue) fail("'" + option + "' needs " + what);
            return hasValue;
        };
        if (option == "--headless") {
            options.Headless = true;
        } else if (option == "--spectator") {
            options.Spectator = true;
        } else if (option == "--host") {
            if (!needs("a port from 1 to 65535")) continue;
            // Steps past the value even when it turns out to be bad, so it is not read as an
            // option on the next round.
            ++i;
            if (const auto port = Whole<uint16_t>(value, 1, 65535)) options.HostPort = port;
            else fail("'--host' needs a port from 1 to 65535, not '" + value + "'");
        } else if (option == "--join") {
            if (!needs("ADDRESS:PORT")) continue;
            ++i;
            if (const auto endpoint = ParseEndpoint(value)) options.JoinEndpoint = endpoint;
            else fail("'--join' needs ADDRESS:PORT (an IPv4 address), not '" + value + "'");
        } else if (option == "--map") {
            if (!needs("a map name")) continue;
            ++i;
            if (const auto map = ParseMap(value)) options.MatchMap = map;
            else fail("'--map' names no map: '" + value + "'");
        } else if (option == "--look") {
            if (!needs("a look from 0 to 14")) continue;
            ++i;
            // The limit comes from kLookCount, but the messages spell out 0 to 14; change them
            // together. The same goes for kMaxBots below.
            if (const auto look = Whole<int32_t>(value, 0, kLookCount - 1)) options.Look = *look;
            else fail("'--look' needs a look from 0 to 14, not '" + value + "'");
        } else if (option == "--name") {
            if (!needs("a player name")) continue;
            ++i;
            // The name travels in a 64-byte field; longer ones are refused rather than cut.
            if (!value.empty() && value.size() < 64) options.PlayerName = value;
            else fail("'--name' needs 1 to 63 characters");
        } else if (option == "--bots") {
            if (!needs("a count from 0 to 15")) continue;
            ++i;
            if (const auto bots = Whole<int32_t>(value, 0, kMaxBots)) options.Bots = *bots;
            else fail("'--bots' needs a count from 0 to 15, not '" + value + "'");
        } else if (option == "--screenshot-after" || option == "--screenshot-every" || option == "--quit-after") {
            if (!needs("a frame count")) continue;
            ++i;
            // Zero is refused here because ScreenshotFor divides by the repeat interval.
            const auto frames = Whole<uint64_t>(value, 1, UINT64_MAX);
            if (!frames) fail("'" + option + "' needs a frame count of at least 1, not '" + value + "'");
            else if (option == "--quit-after") options.QuitAfterFrames = frames;
            else if (option == "--screenshot-every") options.ScreenshotEveryFrames = frames;
            else options.ScreenshotAfterFrames = frames;
        } else if (option == "--screenshot-path") {
            if (!needs("a file name")) continue;
            ++i;
            options.ScreenshotPath = value;
        }
    }
    // Tested after the loop so that the outcome does not depend on which option came first.
    if (options.HostPort && options.JoinEndpoint) {
        fail("'--host' and '--join' exclude each other; hosting");
        options.JoinEndpoint.reset();
    }
    return options;
}

std::optional<std::filesystem::path> ClientRunOptions::ScreenshotFor(const uint64_t frame) const {
    if (!ScreenshotEveryFrames) {
        // Without a repeat interval there is at most one picture, and it keeps the plain path with
        // no number.
        if (ScreenshotAfterFrames && frame == *ScreenshotAfterFrames) return ScreenshotPath;
        return std::nullopt;
    }
    const uint64_t every = *ScreenshotEveryFrames;
    // Without a start frame the first picture falls on the interval itself: every 50 gives 50,
    // 100, 150. With a start of 120 it gives 120, 170, 220.
    const uint64_t first = ScreenshotAfterFrames.value_or(every);
    // The comparison must come first, since the unsigned subtraction would wrap for frames before
    // the start.
    if (frame < first || (frame - first) % every != 0) return std::nullopt;
    std::string number = std::to_string(frame);
    // Pads to six digits so that names sort in frame order up to 999999; longer numbers are left
    // whole.
    if (number.size() < 6) number.insert(0, 6 - number.size(), '0');
    std::filesystem::path numbered = ScreenshotPath;
    // Replaces only the last path component, so the directory stays: "shots/run.png" at frame 150
    // becomes "shots/run-000150.png".
    numbered.replace_filename(ScreenshotPath.stem().string() + "-" + number + ScreenshotPath.extension().string());
    return numbered;
}

}  // namespace game
