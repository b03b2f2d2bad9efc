// Authoring of a character's health on its entity template; the baker starts every character at
// full health with its spawn shield on.
#pragma once

#include "game/player/Health.h"

namespace bm {
class Baker;
}

namespace game {

struct HealthAuthoring {
    static constexpr const char* kTypeName = "HealthAuthoring";
    static constexpr float kDefaultMaxHealth = 100.0f;

    float MaxHealth = kDefaultMaxHealth;

    // The component a character made from this authoring starts with.
    Health Baked() const;

    struct Baker {
        static void Bake(bm::Baker& baker);
    };
};

}  // namespace game
