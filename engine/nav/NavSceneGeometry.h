// The navigation geometry of a map scene, read straight from its collision authoring (shapes and
// terrain), and the agent values of a character template. What the baker builds a map's mesh from.
#pragma once

#include "engine/nav/NavBuildSettings.h"
#include "engine/nav/NavGeometry.h"

#include <nlohmann/json.hpp>

#include <string>
#include <variant>
#include <vector>

namespace bm {

struct NavSceneOptions {
    // Objects carrying one of these components give a seed at their position (spawn points).
    std::vector<std::string> seedComponents{"SpawnPointAuthoring"};
    // A box or mesh part whose surface lies higher than this above the object's own bottom is a
    // roof or a prop top: it blocks but carries no mesh. Ledges, steps and platforms stay lower.
    float maxWalkableRise = 2.5f;
};

class NavSceneGeometry {
public:
    // Colliders that collide (not triggers, not response None) of every object, with the
    // objects' transforms composed down the hierarchy. Boxes and meshes walkable up to the rise
    // limit, convex hulls (ramps) walkable, spheres and capsules blocking boxes, terrain walkable.
    static std::variant<NavGeometry, std::string> FromScene(const nlohmann::json& scene, const NavSceneOptions& options = {});
    static std::variant<NavGeometry, std::string> ReadScene(const std::string& path, const NavSceneOptions& options = {});

    // The agent values of a character template: MaxStepHeight from its step handling, and the
    // capsule and steepest grounded slope from its body properties where the template gives them.
    static std::variant<NavBuildSettings, std::string> SettingsFromCharacter(const nlohmann::json& characterTemplate,
                                                                             NavBuildSettings base = {});
    static std::variant<NavBuildSettings, std::string> ReadCharacterSettings(const std::string& path, NavBuildSettings base = {});
};

}  // namespace bm
