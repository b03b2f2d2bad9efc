// Baking of checkpoint triggers.
#include "game/player/ServerSwitchingTriggerAuthoring.h"

#include "engine/content/Baker.h"
#include "game/player/CheckPoint.h"

namespace game {

// Bakes the trigger's GoToServer field into a CheckPoint. An absent field falls back to
// BigCityMap, while a name ParseMap does not know is reported against the field and no CheckPoint
// is added.
void ServerSwitchingTriggerAuthoring::Baker::Bake(bm::Baker& baker) {
    const bm::Entity entity = baker.GetEntity(bm::TransformUsage::Dynamic);
    const std::string name = baker.Fields().String("GoToServer", std::string(MapName(Map::BigCityMap)));
    const std::optional<Map> map = ParseMap(name);
    if (!map) {
        baker.Error("GoToServer", "unknown map '" + name + "'");
        return;
    }
    baker.AddComponent(entity, CheckPoint{*map, false});
}

}  // namespace game
