// A surface description: base colour, optional texture and property defaults (for example the
// shield's rest values). Per-draw overrides in a MaterialPropertyBlock win over these.
#pragma once

#include "engine/render/MaterialProperties.h"
#include "engine/render/RenderHandles.h"

namespace bm {

struct Material {
    float4 BaseColor{1.0f};
    TextureHandle Texture;  // none: untextured
    float4 Emission{0.0f};  // added after lighting, unaffected by shadow and fog
    bool Unlit = false;     // colour as given, no light or shadow
    MaterialPropertyBlock Defaults;
};

}  // namespace bm
