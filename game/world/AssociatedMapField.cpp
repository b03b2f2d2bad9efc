// Reading the authored map by its enumerator name.
#include "game/world/AssociatedMapField.h"

#include "engine/content/Baker.h"

namespace game {

Map ReadAssociatedMap(bm::Baker& baker) {
    return baker.Fields().Enum<Map>("associatedMap", Map::BigCityMap,
                                    {"BigCityMap", "BeachMap", "SamuraiMapServer", "MegapolisCity", "KingdomMapServer",
                                     "PolyTown", "SmallCityMap"});
}

}  // namespace game
