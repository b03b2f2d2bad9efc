// A reference written in a content field: another object of the same file, an entity template
// file, or an entity scene. In JSON: {"object": "Root/Spawns/Point2"}, {"template": "templates/Player"}
// or {"scene": "scenes/BigCity"}.
#pragma once

#include <string>

namespace bm {

enum class ContentReferenceKind { None, Object, Template, Scene };

struct ContentReference {
    ContentReferenceKind kind = ContentReferenceKind::None;
    std::string target;  // object path inside the file, or a content name
    std::string field;   // where it was written, for error messages

    bool IsNone() const { return kind == ContentReferenceKind::None; }
};

}  // namespace bm
