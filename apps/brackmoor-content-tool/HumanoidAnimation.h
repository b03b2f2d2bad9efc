// The humanoid's animation content: skeleton, keyframed clips and the character's animator
// controller, computed from simple periodic motions so that no binary art is needed.
#pragma once

#include "apps/brackmoor-content-tool/GeneratedFiles.h"

namespace bm::contenttool {

inline constexpr int kFinisherCount = 11;
inline constexpr int kDanceCount = 4;

GeneratedFiles GenerateHumanoidAnimation();

}  // namespace bm::contenttool
