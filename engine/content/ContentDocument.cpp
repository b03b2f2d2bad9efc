// Parsing of content files into objects, with every problem located by file, object and field.
#include "engine/content/ContentDocument.h"

#include <cmath>
#include <limits>
#include <set>

namespace bm {

namespace {

// Turns JSON text into a tree of ContentObject and reports problems as it goes instead of stopping
// at the first. Parse handles the syntax and the top level, then ReadList and ReadObject call each
// other down the hierarchy, passing the parent's path so that each object can build its own. A bad
// field leaves its default in place, while an object without a usable name is dropped together
// with its children. Find later walks the same tree by those paths.
struct Parser {
    const std::string& file;
    ContentDiagnostics& diagnostics;

    void Error(const std::string& path, std::string field, std::string message) {
        diagnostics.Error({file, path, std::move(field), std::move(message)});
    }
    void Warning(const std::string& path, std::string field, std::string message) {
        diagnostics.Warning({file, path, std::move(field), std::move(message)});
    }

    // May have written some elements of out before it fails: [1, 2, "a"] sets two of them. Use out
    // only when this returns true.
    bool ReadFloats(const nlohmann::json& value, size_t count, float* out) {
        if (!value.is_array() || value.size() != count) return false;
        for (size_t i = 0; i < count; ++i) {
            const auto& element = value[i];
            if (!element.is_number()) return false;
            const double d = element.get<double>();
            // Checked as a double before the cast, since a value such as 1e39 does not fit a
            // float.
            if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max())) return false;
            out[i] = static_cast<float>(d);
        }
        return true;
    }

    // The fields are independent: a bad rotation is reported and keeps its default while position
    // and scale are still read.
    void ReadTransform(const nlohmann::json& value, ContentObject& object) {
        if (!value.is_object()) {
            Error(object.path, "transform", "expected an object with position, rotation and scale, found " + value.dump());
            return;
        }
        for (const auto& [key, field] : value.items()) {
            if (key == "position") {
                float p[3];
                if (ReadFloats(field, 3, p)) {
                    object.transform.position = float3(p[0], p[1], p[2]);
                } else {
                    Error(object.path, "transform.position", "expected [x, y, z], found " + field.dump());
                }
            } else if (key == "rotation") {
                float q[4];
                if (!ReadFloats(field, 4, q)) {
                    Error(object.path, "transform.rotation", "expected a quaternion [x, y, z, w], found " + field.dump());
                    continue;
                }
                // Summed in doubles, because the square of a large float would overflow as a
                // float. For [0, 0, 0, 2] the length is 2 and the stored rotation is [0, 0, 0, 1].
                const double length = std::sqrt(double(q[0]) * q[0] + double(q[1]) * q[1] + double(q[2]) * q[2] + double(q[3]) * q[3]);
                if (length < 1e-6) {
                    Error(object.path, "transform.rotation", "quaternion has zero length");
                    continue;
                }
                // Editors round what they write; renormalising keeps the hierarchy free of drift.
                const auto inv = static_cast<float>(1.0 / length);
                object.transform.rotation = quaternion(q[0] * inv, q[1] * inv, q[2] * inv, q[3] * inv);
            } else if (key == "scale") {
                float s = 0;
                // Wrapping the number in a one-element list reuses the type and range checks of
                // ReadFloats. The test runs on the float, so a tiny positive number that becomes 0
                // in the cast is refused too.
                if (!ReadFloats(nlohmann::json::array({field}), 1, &s) || !(s > 0.0f)) {
                    Error(object.path, "transform.scale", "expected a positive number, found " + field.dump());
                } else {
                    object.transform.scale = s;
                }
            } else {
                Warning(object.path, "transform." + key, "unknown field");
            }
        }
    }

    void ReadComponents(const nlohmann::json& value, ContentObject& object) {
        if (!value.is_array()) {
            Error(object.path, "components", "expected a list of components, found " + value.dump());
            return;
        }
        for (size_t i = 0; i < value.size(); ++i) {
            const auto& entry = value[i];
            const std::string field = "components[" + std::to_string(i) + "]";
            if (!entry.is_object()) {
                Error(object.path, field, "expected an object with a \"type\", found " + entry.dump());
                continue;
            }
            const auto type = entry.find("type");
            // The order matters: get_ref throws unless the value is a string.
            if (type == entry.end() || !type->is_string() || type->get_ref<const std::string&>().empty()) {
                Error(object.path, field + ".type", "missing component type name");
                continue;
            }
            // Stores the position in the authored list, not in object.components. If components[0]
            // is faulty and skipped, the next one is stored first but keeps index 1, so messages
            // still point at the right entry.
            object.components.push_back(ContentComponent{type->get<std::string>(), entry, i});
        }
    }

    // Reads one object; `parentPath` is empty for a root object.
    bool ReadObject(const nlohmann::json& value, const std::string& parentPath, const std::string& where,
                    int depth, ContentObject& object) {
        if (!value.is_object()) {
            // Without a name the object has no path yet, so the fault is placed at the parent,
            // with a field such as children[2].
            Error(parentPath, where, "expected an object, found " + value.dump());
            return false;
        }
        // Looked up before the loop below because the path is built from it. The loop visits keys
        // in sorted order, where "children" comes before "name", and the children need this path.
        const auto name = value.find("name");
        if (name == value.end() || !name->is_string() || name->get_ref<const std::string&>().empty()) {
            Error(parentPath, where + ".name", "every object needs a non-empty name");
            return false;
        }
        object.name = name->get<std::string>();
        object.path = parentPath.empty() ? object.name : parentPath + "/" + object.name;
        // A slash is what separates names in a path, so a name holding one could never be found by
        // FindIn.
        if (object.name.find('/') != std::string::npos) {
            Error(object.path, "name", "an object name must not contain '/'");
            return false;
        }
        // Tested before the children are read, so this is also what ends the recursion on a very
        // deep file. Root objects have depth 0.
        if (depth > ContentDocument::kMaxDepth) {
            Error(object.path, "children", "hierarchy deeper than " + std::to_string(ContentDocument::kMaxDepth) + " levels");
            return false;
        }
        for (const auto& [key, field] : value.items()) {
            if (key == "name") continue;
            if (key == "active") {
                if (field.is_boolean()) {
                    object.active = field.get<bool>();
                } else {
                    Error(object.path, "active", "expected true or false, found " + field.dump());
                }
            } else if (key == "transform") {
                ReadTransform(field, object);
            } else if (key == "components") {
                ReadComponents(field, object);
            } else if (key == "children") {
                ReadList(field, object.path, "children", depth + 1, object.children);
            } else {
                Warning(object.path, key, "unknown field");
            }
        }
        // Also true when some fields were faulty: the object stays, with defaults for those.
        return true;
    }

    void ReadList(const nlohmann::json& value, const std::string& parentPath, const std::string& where, int depth,
                  std::vector<ContentObject>& out) {
        if (!value.is_array()) {
            Error(parentPath, where, "expected a list of objects, found " + std::string(value.type_name()));
            return;
        }
        // Local to this list, so objects under different parents may share a name.
        std::set<std::string, std::less<>> names;
        for (size_t i = 0; i < value.size(); ++i) {
            ContentObject object;
            // The name is checked for repeats only after the whole object is read, so faults
            // inside a duplicate are reported as well. The first object of a name stays and the
            // later one is dropped with its children.
            if (!ReadObject(value[i], parentPath, where + "[" + std::to_string(i) + "]", depth, object)) continue;
            if (!names.insert(object.name).second) {
                // Paths name objects in references and messages, so they must be unambiguous.
                Error(object.path, "name", "another object of the same parent has this name");
                continue;
            }
            out.push_back(std::move(object));
        }
    }
};

// Turns a byte offset into the line and column an editor shows.
std::string LineAndColumn(std::string_view text, size_t byte) {
    size_t line = 1, column = 1;
    for (size_t i = 0; i < byte && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

const ContentObject* FindIn(const std::vector<ContentObject>& objects, std::string_view path) {
    // "Room/Door/Handle" splits into "Room" and "Door/Handle". Without a slash, find gives npos
    // and substr takes the whole path.
    const auto slash = path.find('/');
    const auto head = path.substr(0, slash);
    for (const auto& object : objects) {
        if (object.name != head) continue;
        if (slash == std::string_view::npos) return &object;
        // Sibling names are unique, so a failed search below this object is final and the other
        // siblings need no look.
        return FindIn(object.children, path.substr(slash + 1));
    }
    return nullptr;
}

}  // namespace

// Gives the first match in authored order; a second component of the same type is not reachable
// this way.
const ContentComponent* ContentObject::FindComponent(std::string_view type) const {
    for (const auto& component : components) {
        if (component.type == type) return &component;
    }
    return nullptr;
}

std::shared_ptr<ContentDocument> ContentDocument::Parse(std::string_view text, std::string file,
                                                        ContentDiagnostics& diagnostics) {
    // The result is never null. After a fault at the top level it is a document without objects,
    // so callers must look at the diagnostics to tell a broken file from an empty one.
    auto document = std::make_shared<ContentDocument>();
    document->file_ = std::move(file);
    nlohmann::json root;
    try {
        root = nlohmann::json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::parse_error& error) {
        std::string what = error.what();
        // The library's message repeats its own position prefix; keep the part that explains.
        if (const auto pos = what.find("syntax error"); pos != std::string::npos) what = what.substr(pos);
        // The library counts bytes from 1 and LineAndColumn from 0, hence the step back; 0 is kept
        // from wrapping around.
        diagnostics.Error({document->file_, {}, {},
                           "not valid JSON at " + LineAndColumn(text, error.byte == 0 ? 0 : error.byte - 1) + ": " + what});
        // Catches what the library throws besides syntax errors, such as a number too large for a
        // double.
        return document;
    } catch (const std::exception& error) {
        diagnostics.Error({document->file_, {}, {}, std::string("not valid JSON: ") + error.what()});
        return document;
    }
    // Holds a reference to the document's own copy of the file name, since the parameter was moved
    // from above.
    Parser parser{document->file_, diagnostics};
    if (!root.is_object()) {
        parser.Error({}, {}, "expected an object with an \"objects\" list at the top");
        return document;
    }
    const auto objects = root.find("objects");
    if (objects == root.end()) {
        parser.Error({}, "objects", "missing the \"objects\" list");
        return document;
    }
    for (const auto& [key, value] : root.items()) {
        if (key != "objects") parser.Warning({}, key, "unknown field");
    }
    parser.ReadList(*objects, {}, "objects", 0, document->objects_);
    return document;
}

// The pointer leads into this document's own objects, so it is valid only while the document
// lives.
const ContentObject* ContentDocument::Find(std::string_view path) const {
    if (path.empty()) return nullptr;
    return FindIn(objects_, path);
}

}  // namespace bm
