// Settings file and environment overlay. One table drives both so they always name the same keys.
#include "services/backend/ServicesSettings.h"

#include "engine/core/JsonNesting.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <fstream>
#include <limits>
#include <sstream>
#include <type_traits>
#include <stdexcept>

namespace bm::services {
namespace {

using Json = nlohmann::json;

// One settable name with the code that checks a JSON value and stores it in the matching member.
// The settings file and the environment both end here: LoadSettingsText looks a name up in
// Fields(), ApplyEnvironment walks the whole table, and both call set. A value that does not fit
// makes set throw without naming the setting, so both callers catch the error and add the name.
// ValidateSettings stands apart and judges the finished values, because one of its rules spans two
// members.
struct Field {
    const char* name;
    std::function<void(ServicesSettings&, const Json&)> set;
};

// Builds the setter from a pointer to the member, so the member's own type picks the check.
// Integers take the strict branch; bool, double, text and lists rely on get, which throws on a
// JSON type it cannot convert, such as text for a bool.
template <typename T>
std::function<void(ServicesSettings&, const Json&)> Member(T ServicesSettings::*member) {
    return [member](ServicesSettings& s, const Json& value) {
        if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
            // JSON numbers convert silently with truncation; a port of 99999 must be an error.
            if (!value.is_number_integer()) throw std::runtime_error("an integer is expected");
            // Widened so that one comparison serves signed and unsigned members. For the uint16_t
            // port, 99999 is above 65535 and -1 is below 0, so both throw before anything is
            // stored.
            const auto wide = value.get<long double>();
            if (wide < static_cast<long double>(std::numeric_limits<T>::min()) ||
                wide > static_cast<long double>(std::numeric_limits<T>::max())) {
                throw std::runtime_error("out of range");
            }
            s.*member = value.get<T>();
        } else {
            s.*member = value.get<T>();
        }
    };
}

const std::vector<Field>& Fields() {
    // Built on first use and shared by later calls. A member left out of this table cannot be set
    // from outside: the file reports its name as unknown, and its variable is never asked for.
    static const std::vector<Field> fields = {
        {"address", Member(&ServicesSettings::address)},
        {"port", Member(&ServicesSettings::port)},
        {"databasePath", Member(&ServicesSettings::databasePath)},
        {"environments", Member(&ServicesSettings::environments)},
        {"threads", Member(&ServicesSettings::threads)},
        {"maxConnections", Member(&ServicesSettings::maxConnections)},
        {"maxConnectionsPerAddress", Member(&ServicesSettings::maxConnectionsPerAddress)},
        {"requestReadSeconds", Member(&ServicesSettings::requestReadSeconds)},
        {"keepAliveSeconds", Member(&ServicesSettings::keepAliveSeconds)},
        {"tlsCertificateFile", Member(&ServicesSettings::tlsCertificateFile)},
        {"tlsPrivateKeyFile", Member(&ServicesSettings::tlsPrivateKeyFile)},
        {"serverCredential", Member(&ServicesSettings::serverCredential)},
        {"adminCredential", Member(&ServicesSettings::adminCredential)},
        {"devPlatformKey", Member(&ServicesSettings::devPlatformKey)},
        {"sessionTtlSeconds", Member(&ServicesSettings::sessionTtlSeconds)},
        {"maxBodyBytes", Member(&ServicesSettings::maxBodyBytes)},
        {"rateLimitPerSecond", Member(&ServicesSettings::rateLimitPerSecond)},
        {"rateLimitBurst", Member(&ServicesSettings::rateLimitBurst)},
        {"maxRecordValueBytes", Member(&ServicesSettings::maxRecordValueBytes)},
        {"maxRecordsPerPlayer", Member(&ServicesSettings::maxRecordsPerPlayer)},
        {"maxScore", Member(&ServicesSettings::maxScore)},
        {"maxMetadataBytes", Member(&ServicesSettings::maxMetadataBytes)},
        {"serverStaleSeconds", Member(&ServicesSettings::serverStaleSeconds)},
        {"playerCountStaleSeconds", Member(&ServicesSettings::playerCountStaleSeconds)},
        {"ticketTimeoutSeconds", Member(&ServicesSettings::ticketTimeoutSeconds)},
        {"connectTokenSeconds", Member(&ServicesSettings::connectTokenSeconds)},
        {"capacityMessage", Member(&ServicesSettings::capacityMessage)},
        {"launcherEnabled", Member(&ServicesSettings::launcherEnabled)},
        {"serverProgram", Member(&ServicesSettings::serverProgram)},
        {"launcherFirstPort", Member(&ServicesSettings::launcherFirstPort)},
        {"launcherMaxServers", Member(&ServicesSettings::launcherMaxServers)},
        {"launcherStartupSeconds", Member(&ServicesSettings::launcherStartupSeconds)},
        {"launcherIdleSeconds", Member(&ServicesSettings::launcherIdleSeconds)},
        {"telemetryPath", Member(&ServicesSettings::telemetryPath)},
        {"telemetryMaxBytes", Member(&ServicesSettings::telemetryMaxBytes)},
        {"telemetryKeepFiles", Member(&ServicesSettings::telemetryKeepFiles)},
        {"telemetryForwardUrl", Member(&ServicesSettings::telemetryForwardUrl)},
        {"defaultPlayerName", Member(&ServicesSettings::defaultPlayerName)},
    };
    return fields;
}

// Puts an underscore before each capital and then upper-cases every letter: databasePath becomes
// BRACKMOOR_SERVICES_DATABASE_PATH. The casts to unsigned char are needed because isupper and
// toupper are undefined for negative char values.
std::string EnvName(const std::string& member) {
    std::string out = "BRACKMOOR_SERVICES_";
    for (const char c : member) {
        if (std::isupper(static_cast<unsigned char>(c))) out += '_';
        out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

// Environment values are text; numbers, booleans and lists are read as JSON, anything else as text.
Json EnvValue(const char* text) {
    // Parsing with exceptions off gives a discarded value for text that is not JSON, such as a
    // file path, and that text is then used as it stands. So 8480 arrives as a number, true as a
    // boolean and ["qa"] as a list, while a value typed in JSON quotes keeps its quotes.
    const Json parsed = Json::parse(text, nullptr, false);
    if (!parsed.is_discarded() && !parsed.is_string()) return parsed;
    return Json(std::string(text));
}

}  // namespace

void LoadSettingsFile(const std::string& path, ServicesSettings& settings) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read settings file '" + path + "'");
    std::ostringstream text;
    text << in.rdbuf();
    LoadSettingsText(text.str(), path, settings);
}

// Writes straight into settings, one member at a time. When a later member throws, the earlier
// ones stay changed, so a caller that catches the error holds a partly applied set.
void LoadSettingsText(std::string_view text, const std::string& path, ServicesSettings& settings) {
    // Text nested too deeply is never parsed. It becomes a discarded value, just as malformed text
    // does, and both then fail the object check.
    const Json json = IsJsonNestingWithin(text) ? Json::parse(text, nullptr, false) : Json(Json::value_t::discarded);
    if (!json.is_object()) throw std::runtime_error("settings file '" + path + "' is not a JSON object");
    for (const auto& [name, value] : json.items()) {
        bool known = false;
        for (const Field& field : Fields()) {
            if (name != field.name) continue;
            known = true;
            try {
                field.set(settings, value);
            } catch (const std::exception& e) {
                throw std::runtime_error("settings file '" + path + "': bad value for '" + name + "': " + e.what());
            }
        }
        if (!known) throw std::runtime_error("settings file '" + path + "': unknown setting '" + name + "'");
    }
}

// Overwrites whatever settings already holds, so the source applied last wins. Unset variables
// leave their members alone.
void ApplyEnvironment(const std::function<const char*(const char*)>& getEnv, ServicesSettings& settings) {
    for (const Field& field : Fields()) {
        const std::string name = EnvName(field.name);
        const char* text = getEnv(name.c_str());
        if (!text) continue;
        try {
            field.set(settings, EnvValue(text));
        } catch (const std::exception& e) {
            throw std::runtime_error("environment variable " + name + " has a bad value: " + e.what());
        }
    }
}

// Throws at the first rule broken, so one run reports one problem. It changes nothing and has to
// run after the last source has been applied.
void ValidateSettings(const ServicesSettings& settings) {
    auto fail = [](const std::string& what) { throw std::runtime_error("bad setting: " + what); };
    if (settings.environments.empty()) fail("environments is empty");
    if (settings.threads < 1 || settings.threads > 512) fail("threads must be 1..512");
    if (settings.maxConnections < 1 || settings.maxConnections > 4096) fail("maxConnections must be 1..4096");
    if (settings.maxConnectionsPerAddress < 1) fail("maxConnectionsPerAddress must be at least 1");
    if (settings.requestReadSeconds < 1 || settings.requestReadSeconds > 300) fail("requestReadSeconds must be 1..300");
    if (settings.keepAliveSeconds < 1 || settings.keepAliveSeconds > 300) fail("keepAliveSeconds must be 1..300");
    // The two sides differ exactly when one file is set and the other is not. Both empty means
    // plain HTTP and passes.
    if (settings.tlsCertificateFile.empty() != settings.tlsPrivateKeyFile.empty()) {
        fail("tlsCertificateFile and tlsPrivateKeyFile go together");
    }
    if (settings.sessionTtlSeconds < 60) fail("sessionTtlSeconds must be at least 60");
    if (settings.maxBodyBytes < 1024) fail("maxBodyBytes must be at least 1024");
    // Written as negated comparisons so that a NaN, for which every comparison is false, is
    // refused as well.
    if (!(settings.rateLimitPerSecond > 0) || !(settings.rateLimitBurst >= 1)) fail("rate limits must be positive");
    if (!(settings.maxScore > 0)) fail("maxScore must be positive");
    if (settings.launcherMaxServers < 0) fail("launcherMaxServers must not be negative");
    if (settings.telemetryKeepFiles < 1) fail("telemetryKeepFiles must be at least 1");
    if (!settings.telemetryForwardUrl.empty() && !settings.telemetryForwardUrl.starts_with("http://") &&
        !settings.telemetryForwardUrl.starts_with("https://")) {
        fail("telemetryForwardUrl must be an http:// or https:// URL");
    }
}

}  // namespace bm::services
