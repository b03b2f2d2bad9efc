// A polyline an ambient script shows in the world (the grenade's trajectory preview): its points
// and whether it is shown. The presentation draws it as line segments.
#pragma once

#include "engine/math/Math.h"
#include "engine/scene/Behaviour.h"

#include <vector>

namespace game {

class PreviewLine : public bm::Behaviour {
public:
    bool visible = false;
    std::vector<bm::float3> positions;
};

}  // namespace game
