// Authoring of a camera template's on-screen camera ("FOV", degrees, 75 by default), and of the
// character's camera target.
#pragma once

namespace bm {
class Baker;
}

namespace game {

struct MainEntityCameraAuthoring {
    static constexpr const char* kTypeName = "MainEntityCameraAuthoring";
    static constexpr float kDefaultFov = 75.0f;

    struct Baker {
        static void Bake(bm::Baker& baker);
    };
};

struct CameraTargetAuthoring {
    static constexpr const char* kTypeName = "CameraTargetAuthoring";

    struct Baker {
        static void Bake(bm::Baker& baker);
    };
};

}  // namespace game
