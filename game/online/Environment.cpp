// Text form of the services environment.
#include "game/online/Environment.h"

namespace game {

// Converts between environments and their exact, case-sensitive names. The fallback text "Unknown"
// does not parse back: ParseEnvironment returns empty for it, as for any unlisted name.
std::string_view EnvironmentName(Environment environment) {
    switch (environment) {
        case Environment::qa: return "qa";
        case Environment::production: return "production";
    }
    return "Unknown";
}

std::optional<Environment> ParseEnvironment(std::string_view name) {
    if (name == "qa") return Environment::qa;
    if (name == "production") return Environment::production;
    return std::nullopt;
}

}  // namespace game
