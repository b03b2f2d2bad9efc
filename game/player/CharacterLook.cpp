// Baking of a look's colours ("Index", "ShirtColor", "TrouserColor", "SkinColor", "AccentColor").
#include "game/player/CharacterLook.h"

#include "engine/content/Baker.h"
#include "engine/ecs/Transforms.h"

#include <string_view>
#include <vector>

namespace game {

namespace {

// An absent field quietly yields the fallback; a list of the wrong length is also reported as an
// error on that field, and baking carries on with the fallback.
bm::float4 Color(bm::ContentFields& fields, std::string_view name, const bm::float4& fallback) {
    if (!fields.Has(name)) return fallback;
    const std::vector<float> c = fields.FloatList(name);
    if (c.size() != 3 && c.size() != 4) {
        fields.Error(name, "a colour needs three or four numbers");
        return fallback;
    }
    // Three numbers mean opaque: 0.2, 0.4, 0.9 becomes 0.2, 0.4, 0.9, 1.
    return {c[0], c[1], c[2], c.size() == 4 ? c[3] : 1.0f};
}

}  // namespace

void CharacterLookAuthoring::Baker::Bake(bm::Baker& baker) {
    bm::ContentFields& f = baker.Fields();
    // A default-constructed look supplies the fallbacks, so the default values live only in the
    // component's declaration; each field falls back on its own.
    const CharacterLook d;
    CharacterLook look;
    look.Index = f.Int("Index", d.Index);
    look.ShirtColor = Color(f, "ShirtColor", d.ShirtColor);
    look.TrouserColor = Color(f, "TrouserColor", d.TrouserColor);
    look.SkinColor = Color(f, "SkinColor", d.SkinColor);
    look.AccentColor = Color(f, "AccentColor", d.AccentColor);
    const bm::Entity entity = baker.GetEntity(bm::TransformUsage::Dynamic);
    baker.AddComponent(entity, look);
    // Only drawn: a server never computes where the look is.
    baker.AddComponent<bm::PresentationOnlyTransform>(entity);
}

}  // namespace game
