// Marks a camera entity whose pose may be shown on screen, with its field of view at rest and the
// one to show this frame (moved by aiming and shot kicks). Each world keeps its own.
#pragma once

#include "engine/ecs/TypeDescription.h"

namespace game {

struct MainEntityCamera {
    float BaseFoV = 0.0f;     // degrees
    float CurrentFoV = 0.0f;  // degrees

    MainEntityCamera() = default;
    explicit MainEntityCamera(float fov) : BaseFoV(fov), CurrentFoV(fov) {}
};
BM_COMPONENT(MainEntityCamera, BM_FIELD(BaseFoV, bm::DontReplicate()), BM_FIELD(CurrentFoV, bm::DontReplicate()));

}  // namespace game
