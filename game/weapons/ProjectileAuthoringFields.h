// Reading the tuning of projectile authoring components: numbers must be finite and, where they
// are sizes or times, not negative; a bad value is reported at its field and the default used.
#pragma once

#include "engine/content/Baker.h"

#include <cmath>
#include <limits>
#include <string_view>

namespace game::ProjectileAuthoringFields {

inline float Number(bm::Baker& baker, std::string_view name, float fallback,
                    float minimum = -std::numeric_limits<float>::max()) {
    const float value = baker.Fields().Float(name, fallback);
    if (std::isfinite(value) && value >= minimum) return value;
    baker.Error(name, minimum > -std::numeric_limits<float>::max() ? "must be a finite number not below the minimum"
                                                                  : "must be a finite number");
    return fallback;
}

}  // namespace game::ProjectileAuthoringFields
