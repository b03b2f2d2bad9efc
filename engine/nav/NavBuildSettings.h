// How a navigation mesh is voxelised and simplified. The agent values follow the character: its
// capsule, the step height it climbs and the steepest slope it stays grounded on.
#pragma once

#include <string>

namespace bm {

struct NavBuildSettings {
    // The character.
    float agentRadius = 0.5f;            // capsule radius
    float agentHeight = 2.0f;            // capsule height, feet to top
    float agentMaxClimb = 0.5f;          // MaxStepHeight of the character's step handling
    float agentMaxSlopeDegrees = 60.0f;  // steepest ground the body stays grounded on

    // The voxel grid: a cell of half the radius keeps corridors of one capsule width open.
    float cellSize = 0.25f;
    float cellHeight = 0.1f;  // a tenth, so the step height is exact in cells
    int tileSizeCells = 64;   // 16 m tiles keep every tile far below Detour's polygon limits

    // Region and polygon shaping, in cells unless said otherwise.
    int regionMinSize = 8;           // islands smaller than this squared are dropped
    int regionMergeSize = 20;        // regions smaller than this squared merge into neighbours
    float edgeMaxLength = 12.0f;     // metres
    float edgeMaxError = 1.3f;       // cells off the contour
    int maxVertsPerPolygon = 6;
    float detailSampleDistance = 6.0f;   // cells
    float detailSampleMaxError = 1.0f;   // cell heights

    // Empty when Recast can build with these values; otherwise what is out of range.
    std::string Validate() const;
};

}  // namespace bm
