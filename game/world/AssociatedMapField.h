// The "associatedMap" field that the spawn and spectator point authoring components share.
#pragma once

#include "game/common/Map.h"

namespace bm {
class Baker;
}

namespace game {

// The authored map (the big city map by default).
Map ReadAssociatedMap(bm::Baker& baker);

}  // namespace game
