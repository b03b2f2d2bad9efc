// The maps of the game. The value travels as the map index of host and join requests; the names
// form device-local keys, so both are fixed. Header-only so the menus can carry a Map as well.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace game {

enum class Map : int32_t {
    BigCityMap = 0,
    BeachMap = 1,
    SamuraiMapServer = 2,
    MegapolisCity = 3,
    KingdomMapServer = 4,
    PolyTown = 5,
    SmallCityMap = 6,
};

inline constexpr Map kAllMaps[] = {Map::BigCityMap,       Map::BeachMap, Map::SamuraiMapServer, Map::MegapolisCity,
                                   Map::KingdomMapServer, Map::PolyTown, Map::SmallCityMap};

// The enumerator's name; "Unknown" for a value outside the enumeration.
constexpr std::string_view MapName(Map map) {
    switch (map) {
        case Map::BigCityMap: return "BigCityMap";
        case Map::BeachMap: return "BeachMap";
        case Map::SamuraiMapServer: return "SamuraiMapServer";
        case Map::MegapolisCity: return "MegapolisCity";
        case Map::KingdomMapServer: return "KingdomMapServer";
        case Map::PolyTown: return "PolyTown";
        case Map::SmallCityMap: return "SmallCityMap";
    }
    return "Unknown";
}

constexpr std::optional<Map> ParseMap(std::string_view name) {
    for (const Map map : kAllMaps) {
        if (MapName(map) == name) return map;
    }
    return std::nullopt;
}

constexpr std::optional<Map> MapFromIndex(int64_t index) {
    for (const Map map : kAllMaps) {
        if (static_cast<int64_t>(map) == index) return map;
    }
    return std::nullopt;
}

}  // namespace game
