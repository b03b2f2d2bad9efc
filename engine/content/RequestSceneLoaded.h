// On the scene entity while its load is not yet done.
#pragma once

#include "engine/ecs/TypeDescription.h"

namespace bm {

// A load not yet done.
struct RequestSceneLoaded {};
BM_COMPONENT(RequestSceneLoaded);

}  // namespace bm
