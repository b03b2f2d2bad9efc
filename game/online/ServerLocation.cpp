// Names of the server locations.
#include "game/online/ServerLocation.h"

namespace game {

// Maps server locations to their names and back, with "Unknown" for a number outside the enum.
std::string_view ServerLocationName(ServerLocation location) {
    switch (location) {
        case ServerLocation::Local: return "Local";
        case ServerLocation::America: return "America";
        case ServerLocation::Europe: return "Europe";
        case ServerLocation::Asia: return "Asia";
    }
    return "Unknown";
}

std::optional<ServerLocation> ParseServerLocation(std::string_view name) {
    // Parsing compares against ServerLocationName, so a new location needs both a case there and a
    // place in this list. The match is exact: "europe" gives none.
    for (const ServerLocation l :
         {ServerLocation::Local, ServerLocation::America, ServerLocation::Europe, ServerLocation::Asia}) {
        if (ServerLocationName(l) == name) return l;
    }
    return std::nullopt;
}

}  // namespace game
