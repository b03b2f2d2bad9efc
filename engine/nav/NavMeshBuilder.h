// Builds a tiled navigation mesh from triangle geometry with Recast, tile by tile, ready to be
// saved or loaded. Failures are logged with their reason and give no mesh.
#pragma once

#include "engine/nav/NavBuildSettings.h"
#include "engine/nav/NavGeometry.h"
#include "engine/nav/NavMeshBlob.h"

#include <optional>

namespace bm {

class NavMeshBuilder {
public:
    static std::optional<NavMeshBlob> Build(const NavGeometry& geometry, const NavBuildSettings& settings);
};

}  // namespace bm
