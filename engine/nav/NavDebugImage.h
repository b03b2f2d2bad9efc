// Top-down pictures of a navigation mesh for looking at bakes and bot paths: polygons shaded by
// height with their outlines (unreachable ones dull red-grey), off-mesh links, and paths drawn
// over them, written as a PNG.
#pragma once

#include "engine/math/Math.h"
#include "engine/nav/NavMesh.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace bm {

struct NavDebugPath {
    std::vector<float3> points;
    uint32_t rgb = 0xE03020;
};

struct NavDebugImageOptions {
    int maxPixels = 1024;           // the longer side of the image
    float marginMetres = 2.0f;      // space around the mesh's bounds
};

class NavDebugImage {
public:
    // X runs right and Z runs up in the picture. False when the file could not be written.
    static bool WritePng(const std::string& path, const NavMesh& mesh, std::span<const NavDebugPath> paths = {},
                         const NavDebugImageOptions& options = {});
};

}  // namespace bm
