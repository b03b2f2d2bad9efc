// Events of the hosted server that the hosting side may listen to; each takes a player id or a
// name. The match loop raises the first two.
#pragma once

#include "engine/scene/StaticEvent.h"

#include <string>

namespace game {

struct GameHostingServerEvents {
    static inline bm::StaticEvent<const std::string&> UserJoinedServer;
    static inline bm::StaticEvent<const std::string&> UserLeftServer;
    static inline bm::StaticEvent<const std::string&> MapChanged;
    static inline bm::StaticEvent<const std::string&> ModeChanged;
};

}  // namespace game
