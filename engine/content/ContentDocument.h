// The parsed form of one content file: scenes, entity templates and the menu scene all share it.
//
// File format (JSON):
//   { "objects": [ <object>, ... ] }
// with each <object>:
//   { "name": "Point2",                                   required, unique among its siblings, no '/'
//     "active": true,                                     optional, default true
//     "transform": { "position": [x, y, z],               optional, default origin
//                    "rotation": [x, y, z, w],            optional quaternion, default identity
//                    "scale": s },                        optional uniform scale > 0, default 1
//     "components": [ { "type": "SpawnPointAuthoring", <fields of that type> }, ... ],
//     "children": [ <object>, ... ] }
// Objects are named by their path from the file's root: "Root/Spawns/Point2". Component fields
// refer to other things with {"object": "<path in this file>"}, {"template": "<content name>"} or
// {"scene": "<content name>"}. An entity template is a file of this form with exactly one root
// object. In an entity scene the components are authoring components turned into entity data by
// their bakers; in an object scene they are behaviours with their fields.
#pragma once

#include "engine/content/ContentError.h"
#include "engine/math/Math.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace bm {

struct ContentTransform {
    float3 position{0.0f, 0.0f, 0.0f};
    quaternion rotation = quaternion::identity();
    float scale = 1.0f;
};

struct ContentComponent {
    std::string type;
    nlohmann::json fields;  // the whole component object, "type" included
    size_t index = 0;       // position in the object's component list, for messages
};

struct ContentObject {
    std::string name;
    std::string path;  // "Root/Spawns/Point2"
    bool active = true;
    ContentTransform transform;
    std::vector<ContentComponent> components;
    std::vector<ContentObject> children;

    const ContentComponent* FindComponent(std::string_view type) const;
};

class ContentDocument {
public:
    // Deeper hierarchies are refused: nothing the game authors comes close, and a runaway file
    // must not exhaust the stack.
    static constexpr int kMaxDepth = 64;

    // Never throws. With errors in `diagnostics` the returned document holds what could be read
    // and must not be used to build anything.
    static std::shared_ptr<ContentDocument> Parse(std::string_view text, std::string file,
                                                  ContentDiagnostics& diagnostics);

    const std::string& File() const { return file_; }
    const std::vector<ContentObject>& Objects() const { return objects_; }

    // The object at `path`, or nullptr.
    const ContentObject* Find(std::string_view path) const;

private:
    std::string file_;
    std::vector<ContentObject> objects_;
};

}  // namespace bm
