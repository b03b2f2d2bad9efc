// The shared render settings of an entity, with its shadow mode, that the client's character set-up
// rewrites. A stand-in until rendering provides its own.
#pragma once

#include "engine/ecs/TypeDescription.h"

#include <cstdint>

namespace game {

enum class ShadowCastingMode : int32_t {
    Off = 0,
    On = 1,
    TwoSided = 2,
    ShadowsOnly = 3,
};

struct RendererSettings {
    int32_t Layer = 0;
    uint32_t RenderingLayerMask = 1;
    int32_t MotionVectorMode = 0;
    ShadowCastingMode ShadowMode = ShadowCastingMode::On;
    bool ReceiveShadows = true;
    bool StaticShadowCaster = false;
};
BM_COMPONENT(RendererSettings, BM_FIELD(Layer), BM_FIELD(RenderingLayerMask), BM_FIELD(MotionVectorMode),
             BM_FIELD(ShadowMode), BM_FIELD(ReceiveShadows), BM_FIELD(StaticShadowCaster));

}  // namespace game
