// Sky material fields: the four sky colours and the starting blend.
#include "game/world/SkyMaterial.h"

#include "engine/scene/SceneFields.h"
#include "game/world/SceneColor.h"

namespace game {

// Looks up named float properties and fills the sky from scene fields, where an absent colour
// keeps its current value.
float SkyMaterial::GetFloat(const std::string& name, float fallback) const {
    const auto found = floats_.find(name);
    return found == floats_.end() ? fallback : found->second;
}

void SkyMaterial::ReadFields(bm::SceneFields& fields) {
    nightZenith = ReadSceneColor(fields, "nightZenith", nightZenith);
    nightHorizon = ReadSceneColor(fields, "nightHorizon", nightHorizon);
    dayZenith = ReadSceneColor(fields, "dayZenith", dayZenith);
    dayHorizon = ReadSceneColor(fields, "dayHorizon", dayHorizon);
    // An absent "blend" is stored as 1, full day, so GetFloat's fallback no longer applies to this
    // property after reading.
    SetFloat(kBlendProperty, fields.Float("blend", 1.0f));
}

}  // namespace game
