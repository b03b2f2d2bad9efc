// Reading a colour field of scene content: three floats (opaque) or four.
#pragma once

#include "engine/content/ContentFields.h"
#include "engine/math/Math.h"

#include <string_view>

namespace game {

inline bm::float4 ReadSceneColor(bm::ContentFields& fields, std::string_view name, const bm::float4& fallback) {
    if (!fields.Has(name)) return fallback;
    const std::vector<float> values = fields.FloatList(name);
    if (values.size() != 3 && values.size() != 4) {
        fields.Error(name, "a colour needs three or four numbers");
        return fallback;
    }
    return {values[0], values[1], values[2], values.size() == 4 ? values[3] : 1.0f};
}

}  // namespace game
