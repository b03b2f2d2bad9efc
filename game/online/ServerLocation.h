// Where a fixed dedicated server stands; the names are shown as choices in the menu.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace game {

enum class ServerLocation : int32_t {
    Local = 0,
    America = 1,
    Europe = 2,
    Asia = 3,
};

std::string_view ServerLocationName(ServerLocation location);
std::optional<ServerLocation> ParseServerLocation(std::string_view name);

}  // namespace game
