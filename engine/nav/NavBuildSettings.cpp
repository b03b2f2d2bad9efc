// Range checks of the build settings, so that a settings change gives a message, not a broken mesh.
#include "engine/nav/NavBuildSettings.h"

#include <cmath>

namespace bm {

// Runs the checks in a fixed order and returns the message of the first one that fails, so a
// caller sees one problem at a time and an empty string once all have passed. Float values are
// tested for finiteness as well as range.
std::string NavBuildSettings::Validate() const {
    const auto positive = [](float v) { return std::isfinite(v) && v > 0.0f; };
    if (!positive(agentRadius) || !positive(agentHeight)) return "the agent needs a radius and a height above 0";
    // NaN compares false with everything, so the range test alone would let it through; hence the
    // isfinite test. Zero is allowed here, unlike for the radius and height.
    if (!std::isfinite(agentMaxClimb) || agentMaxClimb < 0.0f) return "the agent's climb must be 0 or more";
    if (!std::isfinite(agentMaxSlopeDegrees) || agentMaxSlopeDegrees <= 0.0f || agentMaxSlopeDegrees >= 90.0f)
        return "the agent's slope must lie between 0 and 90 degrees";
    if (!positive(cellSize) || !positive(cellHeight)) return "cells need a size and a height above 0";
    if (tileSizeCells < 16 || tileSizeCells > 1024) return "tiles must be 16 to 1024 cells wide";
    if (regionMinSize < 0 || regionMergeSize < 0) return "region sizes must be 0 or more";
    if (!positive(edgeMaxLength) || !positive(edgeMaxError)) return "edge limits must be above 0";
    // Detour's polygons hold at most 6 vertices, and fewer than 3 enclose no area.
    if (maxVertsPerPolygon < 3 || maxVertsPerPolygon > 6) return "polygons take 3 to 6 vertices";
    if (!std::isfinite(detailSampleDistance) || detailSampleDistance < 0.0f || !std::isfinite(detailSampleMaxError) ||
        detailSampleMaxError < 0.0f)
        return "detail sampling values must be 0 or more";
    return {};
}

}  // namespace bm
