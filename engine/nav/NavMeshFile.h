// Navigation mesh files beside a map's content: writing a built mesh and telling whether the file
// on disk was built from the geometry and settings in hand (the stale-mesh check).
#pragma once

#include "engine/nav/NavBuildSettings.h"
#include "engine/nav/NavGeometry.h"
#include "engine/nav/NavMeshBlob.h"

#include <string>
#include <string_view>

namespace bm {

enum class NavMeshFreshness {
    Current,  // built from this geometry with these settings
    Stale,    // built from something else: rebuild it
    Missing,  // no readable file
    Invalid,  // not a mesh file of this version
};

std::string_view ToString(NavMeshFreshness freshness);

class NavMeshFile {
public:
    // Writes through a temporary file and a rename, so a failed write leaves the old mesh intact.
    static bool Write(const std::string& path, const NavMeshBlob& blob);
    static NavMeshFreshness Check(const std::string& path, const NavGeometry& geometry, const NavBuildSettings& settings);
};

}  // namespace bm
