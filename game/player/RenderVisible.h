// Marks an entity the renderer draws; while the component is disabled the entity stays in the
// world but is not drawn (a weapon put away during a dance or a finisher).
#pragma once

#include "engine/ecs/TypeDescription.h"

namespace game {

struct RenderVisible {};

BM_ENABLEABLE_COMPONENT(RenderVisible);

}  // namespace game
