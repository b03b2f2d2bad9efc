// Scene light fields: "color" (three or four floats) and "intensity".
#include "game/world/SceneLight.h"

#include "engine/scene/SceneFields.h"
#include "game/world/SceneColor.h"

namespace game {

void SceneLight::ReadFields(bm::SceneFields& fields) {
    color = ReadSceneColor(fields, "color", color);
    intensity = fields.Float("intensity", intensity);
}

}  // namespace game
