// Player-name helpers of the online services that the start-up code needs.
#pragma once

#include <string>
#include <string_view>

namespace game {

class AuthenticationUtils {
public:
    // Drops the services' trailing "#1234" tag from a name longer than 4 characters; with
    // `shorten`, more than 14 remaining characters become the first 14 and "...".
    static std::string TrimHashNameStrings(std::string_view name, bool shorten);
};

}  // namespace game
