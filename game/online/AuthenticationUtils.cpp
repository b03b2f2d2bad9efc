// Player-name helpers.
#include "game/online/AuthenticationUtils.h"

namespace game {

std::string AuthenticationUtils::TrimHashNameStrings(std::string_view name, bool shorten) {
    if (name.size() <= 4) return std::string(name);
    std::string trimmed(name.substr(0, name.size() - 5));
    if (shorten && trimmed.size() > 14) trimmed = trimmed.substr(0, 14) + "...";
    return trimmed;
}

}  // namespace game
