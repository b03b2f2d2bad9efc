// Triangle-soup geometry as JSON, the navigation baker's input until maps feed it directly:
//   {"vertices": [[x, y, z], ...], "triangles": [[a, b, c], ...], "walkable": [1, 0, ...],
//    "offMeshLinks": [{"start": [x, y, z], "end": [x, y, z], "radius": 0.5, "bidirectional": true}],
//    "seeds": [[x, y, z], ...]}
// "walkable", "offMeshLinks" and "seeds" may be left out (all walkable, no links, nothing pruned).
#pragma once

#include "engine/nav/NavGeometry.h"

#include <string>
#include <variant>

namespace bm {

class NavGeometryFile {
public:
    // The geometry, or what is wrong with the file (already validated for the builder).
    static std::variant<NavGeometry, std::string> Read(const std::string& path);
    static std::variant<NavGeometry, std::string> Parse(const std::string& text);
};

}  // namespace bm
