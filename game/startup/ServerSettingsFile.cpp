// Reading and checking the dedicated server's settings file.
#include "game/startup/ServerSettingsFile.h"

#include "engine/core/JsonNesting.h"
#include "engine/net/GhostSendSettings.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

namespace game {

namespace {

// Builds checked server settings from JSON text and copies them into the network settings. Load
// reads a file's bytes and passes them to Parse, which starts from the struct's defaults,
// overwrites them member by member, then tests rate and budget together. Each refusal fills error
// and returns an empty optional, so no half-read settings reach the caller. ApplyTo is a separate
// step on an accepted result.
std::string RateList() {
    std::string list;
    for (int rate = 1; rate <= ServerSettingsFile::kTickRate; ++rate) {
        if (ServerSettingsFile::kTickRate % rate != 0) continue;
        if (!list.empty()) list += ", ";
        list += std::to_string(rate);
    }
    return list;
}

}  // namespace

std::optional<ServerSettingsFile> ServerSettingsFile::Parse(std::string_view text, const std::string& origin,
                                                            std::string& error) {
    using Json = nlohmann::json;
    // Returns std::nullopt, which converts to the function's optional, so each check can set the
    // message and leave in one statement.
    const auto fail = [&](const std::string& what) {
        error = "settings file '" + origin + "': " + what;
        return std::nullopt;
    };
    // The nesting check runs before the parser sees the text. With exceptions off, malformed text
    // gives a discarded value, and that is no object, so the next line refuses both cases as well
    // as a top-level array.
    const Json json = bm::IsJsonNestingWithin(text) ? Json::parse(text, nullptr, false) : Json(Json::value_t::discarded);
    if (!json.is_object()) return fail("not a JSON object");
    ServerSettingsFile settings;
    // An empty object skips the loop and leaves the defaults standing.
    for (const auto& [name, value] : json.items()) {
        // Whole numbers only: 1e5 or "100000" is more likely a mistake than a wish.
        const bool whole = value.is_number_integer();
        if (name == "targetBitsPerSecond") {
            // The type test comes first so that get only ever converts an integer. The upper bound
            // also keeps the later cast to uint32_t lossless.
            if (!whole || value.get<int64_t>() < 0 || value.get<int64_t>() > 100'000'000)
                return fail("'targetBitsPerSecond' must be a whole number of bits a second from 0 to 100000000, not " +
                            value.dump());
            settings.targetBitsPerSecond = static_cast<uint32_t>(value.get<int64_t>());
        } else if (name == "snapshotRate") {
            // The range test must precede the remainder, because a rate of 0 would divide by zero.
            // For example, 60 % 20 is 0 and passes, while 60 % 25 leaves 10 and is refused.
            if (!whole || value.get<int64_t>() < 1 || value.get<int64_t>() > kTickRate ||
                kTickRate % value.get<int64_t>() != 0)
                return fail("'snapshotRate' must divide the " + std::to_string(kTickRate) + " Hz tick (one of " + RateList() +
                            "), not " + value.dump());
            settings.snapshotRate = static_cast<int>(value.get<int64_t>());
        } else if (name == "interestRadius") {
            if (!whole || value.get<int64_t>() < 0 || value.get<int64_t>() > 100'000)
                return fail("'interestRadius' must be a whole number of metres from 0 to 100000, not " + value.dump());
            settings.interestRadius = static_cast<int>(value.get<int64_t>());
        } else {
            return fail("unknown setting '" + name + "' (known: targetBitsPerSecond, snapshotRate, interestRadius)");
        }
    }
    // A budget too small for any snapshot would starve every player silently.
    const double perSnapshot = bm::SnapshotBudgetShare(settings.targetBitsPerSecond, settings.snapshotRate);
    // Checked after the loop because it needs both values, whichever of them the file gave. A
    // budget of 0 means none and skips the test.
    if (settings.targetBitsPerSecond != 0 && perSnapshot < kMinSnapshotBytes) {
        // Works back from bytes per snapshot to bits a second: at 60 snapshots, the 64 payload
        // bytes alone need 64 * 8 * 60 = 30720, and each overhead byte adds 480.
        const uint32_t least = (kMinSnapshotBytes + bm::kSnapshotTransportOverheadBytes) * 8 *
                               static_cast<uint32_t>(settings.snapshotRate);
        return fail("'targetBitsPerSecond' " + std::to_string(settings.targetBitsPerSecond) + " leaves " +
                    std::to_string(static_cast<int>(perSnapshot)) + " bytes per snapshot at " +
                    std::to_string(settings.snapshotRate) + " snapshots a second; at least " + std::to_string(least) +
                    " (or 0 for no budget)");
    }
    return settings;
}

std::optional<ServerSettingsFile> ServerSettingsFile::Load(const std::filesystem::path& file, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "settings file '" + file.string() + "' cannot be read";
        return std::nullopt;
    }
    std::ostringstream text;
    // An empty file inserts nothing and leaves the string empty, which Parse then refuses.
    text << in.rdbuf();
    return Parse(text.str(), file.string(), error);
}

void ServerSettingsFile::ApplyTo(bm::NetworkSettings& settings) const {
    settings.snapshotTargetBitsPerSecond = targetBitsPerSecond;
    settings.snapshotRate = snapshotRate;
    settings.snapshotInterestRadius = static_cast<float>(interestRadius);
}

}  // namespace game
