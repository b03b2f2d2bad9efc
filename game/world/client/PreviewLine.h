// A polyline an ambient script shows in the world (the grenade's trajectory preview): its points
// and whether it is shown, drawn as one-pixel line segments of the frame's render scene.
#pragma once

#include "engine/math/Math.h"
#include "engine/render/RenderScene.h"
#include "engine/scene/Behaviour.h"

#include <vector>

namespace game {

class PreviewLine : public bm::Behaviour {
public:
    bool visible = false;
    std::vector<bm::float3> positions;
    bm::float4 color{1.0f, 1.0f, 1.0f, 1.0f};

    // Appends the segments between consecutive points while the line is shown.
    void AppendSegments(std::vector<bm::LineSegment>& out) const {
        if (!visible) return;
        for (size_t i = 1; i < positions.size(); ++i) {
            bm::LineSegment segment;
            segment.From = positions[i - 1];
            segment.To = positions[i];
            segment.Color = color;
            segment.EndColor = color;
            out.push_back(segment);
        }
    }
};

}  // namespace game
