// Authoring of the orbit camera template: its tuning, start distance and ignored objects.
#pragma once

#include "game/player/OrbitCamera.h"

namespace bm {
class Baker;
}

namespace game {

struct OrbitCameraAuthoring {
    static constexpr const char* kTypeName = "OrbitCameraAuthoring";

    // The camera a new authoring component gives, at start distance 5.
    static OrbitCamera Defaults();

    struct Baker {
        static void Bake(bm::Baker& baker);
    };
};

}  // namespace game
