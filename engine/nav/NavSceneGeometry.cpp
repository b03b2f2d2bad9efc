// Map scene to navigation geometry: walks the object tree composing transforms and turns each
// colliding shape into triangles with the walkable flag the mesh needs.
#include "engine/nav/NavSceneGeometry.h"

#include <fmt/format.h>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <sstream>

namespace bm {

namespace {

// A rigid transform with one uniform scale, applied in the order scale, rotate, translate. A
// single scale factor is what lets two poses combine into another Pose without shear.
struct Pose {
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    float3 translation{0.0f};
    float scale = 1.0f;

    float3 Apply(const float3& p) const { return translation + rotation * (p * scale); }
    // Places a child's pose inside this one. With no rotation, a parent at (10, 0, 0) with scale 2
    // and a child at (1, 0, 0) with scale 3 give (12, 0, 0) and scale 6.
    Pose Then(const Pose& local) const {
        return {rotation * local.rotation, Apply(local.translation), scale * local.scale};
    }
};

// Thrown by the readers below and turned into a returned string by FromScene and
// SettingsFromCharacter. It does not derive from std::exception, so it needs a catch of its own.
struct SceneError {
    std::string message;
};

float Number(const nlohmann::json& v, const std::string& where) {
    if (!v.is_number()) throw SceneError{where + ": expected a number"};
    const double d = v.get<double>();
    if (!std::isfinite(d)) throw SceneError{where + ": not a finite number"};
    return static_cast<float>(d);
}

float3 Vector(const nlohmann::json& v, const std::string& where) {
    if (!v.is_array() || v.size() != 3) throw SceneError{where + ": expected [x, y, z]"};
    return {Number(v[0], where), Number(v[1], where), Number(v[2], where)};
}

// A missing key and an explicit null both take the fallback; a value of the wrong form still
// throws, so a typing mistake is not hidden by the default.
float3 VectorOr(const nlohmann::json& fields, const char* key, float3 fallback, const std::string& where) {
    const auto it = fields.find(key);
    return it == fields.end() || it->is_null() ? fallback : Vector(*it, where + "." + key);
}

float NumberOr(const nlohmann::json& fields, const char* key, float fallback, const std::string& where) {
    const auto it = fields.find(key);
    return it == fields.end() || it->is_null() ? fallback : Number(*it, where + "." + key);
}

glm::quat Rotation(const nlohmann::json& fields, const char* key, const std::string& where) {
    const auto it = fields.find(key);
    if (it == fields.end() || it->is_null()) return {1.0f, 0.0f, 0.0f, 0.0f};
    if (!it->is_array() || it->size() != 4) throw SceneError{where + "." + key + ": expected [x, y, z, w]"};
    // The file stores x, y, z, w while the glm constructor takes w first, hence index 3 in front.
    const glm::quat q(Number((*it)[3], where), Number((*it)[0], where), Number((*it)[1], where), Number((*it)[2], where));
    // Must come before normalize, which would divide by a length near zero. Other lengths are
    // accepted: [0, 0, 0, 2] becomes the identity.
    if (glm::length(q) < 1e-6f) throw SceneError{where + "." + key + ": the rotation has no length"};
    return glm::normalize(q);
}

// An object without a transform sits exactly at its parent; each missing field falls back to its
// identity value on its own.
Pose LocalPose(const nlohmann::json& object, const std::string& where) {
    Pose pose;
    const auto it = object.find("transform");
    if (it == object.end() || !it->is_object()) return pose;
    pose.translation = VectorOr(*it, "position", float3(0.0f), where + ".transform");
    pose.rotation = Rotation(*it, "rotation", where + ".transform");
    pose.scale = NumberOr(*it, "scale", 1.0f, where + ".transform");
    return pose;
}

// Appends world-space triangles to the geometry it was given. The triangles and walkable lists run
// in parallel, one flag per triangle, so whatever adds to one must add to the other. It keeps only
// references, so geometry and options must outlive it.
class Collector {
public:
    Collector(NavGeometry& geometry, const NavSceneOptions& options) : g_(geometry), options_(options) {}

    // A triangle turned to face up (colliders are two-sided to the character), walkable or not.
    void Triangle(float3 a, float3 b, float3 c, bool walkable) {
        // For a = (0, 0, 0), b = (1, 0, 0), c = (0, 0, 1) the normal's y is -1, so b and c are
        // swapped and the triangle faces up. Vertical triangles give 0 and keep their order.
        if (glm::cross(b - a, c - a).y < 0.0f) std::swap(b, c);
        // Taken before the insert, so it is the index of the first of the three new vertices. They
        // are not shared with other triangles.
        const auto base = static_cast<uint32_t>(g_.vertices.size());
        g_.vertices.insert(g_.vertices.end(), {a, b, c});
        g_.triangles.push_back({base, base + 1, base + 2});
        g_.walkable.push_back(walkable ? 1 : 0);
    }

    // An oriented box: its top walkable only when low enough to stand on.
    void Box(const Pose& pose, const float3& center, const glm::quat& orientation, const float3& size, bool walkableTop) {
        std::array<float3, 8> corners;
        for (int i = 0; i < 8; ++i) {
            // Bits 0, 1 and 2 of the index choose the positive side on x, y and z: corner 5 is
            // (+x, -y, +z). The face table relies on this numbering; {2, 3, 7, 6} are the corners
            // with bit 1 set, the +y face.
            const float3 local((i & 1 ? 0.5f : -0.5f) * size.x, (i & 2 ? 0.5f : -0.5f) * size.y, (i & 4 ? 0.5f : -0.5f) * size.z);
            corners[size_t(i)] = pose.Apply(center + orientation * local);
        }
        // Measured on the transformed corners, so a tilted or scaled box is judged by its real
        // height in the world.
        float bottom = corners[0].y;
        for (const float3& c : corners) bottom = std::min(bottom, c.y);
        // Faces as corner-index quads; each is split in two.
        static constexpr int kFaces[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
        for (const auto& f : kFaces) {
            const float3 a = corners[size_t(f[0])], b = corners[size_t(f[1])], c = corners[size_t(f[2])], d = corners[size_t(f[3])];
            // The flag goes by a face's lowest corner, not by its slope. With a limit of 2.5, an
            // upright box 4 high loses the flag on its top, while its sides start at the bottom
            // and keep it.
            const bool low = std::min({a.y, b.y, c.y, d.y}) - bottom <= options_.maxWalkableRise;
            Triangle(a, b, c, walkableTop && low);
            Triangle(a, c, d, walkableTop && low);
        }
    }

    // Vertices are transformed once and then copied out per triangle. With rampLike set, the
    // height limit is not applied.
    void Mesh(const Pose& pose, const std::vector<float3>& points, const std::vector<int64_t>& indices, bool rampLike,
              const std::string& where) {
        if (indices.size() % 3 != 0) throw SceneError{where + ".triangles: not a multiple of three indices"};
        std::vector<float3> world;
        world.reserve(points.size());
        for (const float3& p : points) world.push_back(pose.Apply(p));
        float bottom = world.empty() ? 0.0f : world[0].y;
        for (const float3& p : world) bottom = std::min(bottom, p.y);
        for (size_t i = 0; i < indices.size(); i += 3) {
            for (size_t k = 0; k < 3; ++k) {
                // Both -1 and an index equal to the vertex count are refused before the lookup.
                // With no vertices, any index ends here.
                if (indices[i + k] < 0 || size_t(indices[i + k]) >= world.size())
                    throw SceneError{fmt::format("{0}.triangles[{1}]: no such vertex", where, i + k)};
            }
            const float3 a = world[size_t(indices[i])], b = world[size_t(indices[i + 1])], c = world[size_t(indices[i + 2])];
            const bool low = std::min({a.y, b.y, c.y}) - bottom <= options_.maxWalkableRise;
            Triangle(a, b, c, rampLike || low);
        }
    }

    // The convex hull's faces are not stored, so every triple of its points that has all the
    // others on one side is a face: fine for the handful of points a ramp has.
    void Hull(const Pose& pose, const std::vector<float3>& points, const std::string& where) {
        // Four points are the fewest that enclose a volume. The upper limit bounds the work, which
        // grows with the fourth power: 64 points make 41664 triples, each tested against 64
        // points.
        if (points.size() < 4 || points.size() > 64) throw SceneError{where + ".points: a hull needs 4 to 64 points"};
        std::vector<float3> world;
        for (const float3& p : points) world.push_back(pose.Apply(p));
        const size_t n = world.size();
        for (size_t i = 0; i < n; ++i)
            for (size_t j = i + 1; j < n; ++j)
                for (size_t k = j + 1; k < n; ++k) {
                    const float3 normal = glm::cross(world[j] - world[i], world[k] - world[i]);
                    // Three points on a line, or repeated points, span no plane.
                    if (glm::length(normal) < 1e-6f) continue;
                    int above = 0, below = 0;
                    for (size_t m = 0; m < n; ++m) {
                        const float side = glm::dot(normal, world[m] - world[i]);
                        // Points within the tolerance count for neither side, so others lying in
                        // the same plane do not rule a face out. The normal is not unit length, so
                        // the tolerance scales with the triangle's size.
                        above += side > 1e-4f;
                        below += side < -1e-4f;
                    }
                    // Each triple on a face passes: a face with four corners gives four
                    // overlapping triangles that together cover it.
                    if (above == 0 || below == 0) Triangle(world[i], world[j], world[k], true);
                }
    }

    void Terrain(const Pose& pose, const nlohmann::json& fields, const std::string& where) {
        // A missing resolution becomes 0 and is refused by the range check below.
        const auto resolution = static_cast<int>(NumberOr(fields, "resolution", 0.0f, where));
        const auto heights = fields.find("heights");
        if (resolution < 2 || resolution > 4097 || heights == fields.end() || !heights->is_array() ||
            heights->size() != size_t(resolution) * size_t(resolution))
            throw SceneError{where + ": the terrain needs resolution x resolution heights"};
        const float3 scale = VectorOr(fields, "scale", float3(1.0f), where);
        const auto base = static_cast<uint32_t>(g_.vertices.size());
        for (int j = 0; j < resolution; ++j)
            for (int i = 0; i < resolution; ++i) {
                const float h = Number((*heights)[size_t(j) * size_t(resolution) + size_t(i)], where + ".heights");
                // Heights are stored row by row, with i along x and j along z. The x and z parts
                // of scale are the grid spacing, the y part multiplies the height.
                g_.vertices.push_back(pose.Apply(float3(float(i) * scale.x, h * scale.y, float(j) * scale.z)));
            }
        // Grid position to vertex index: at resolution 3, (1, 2) is base + 7. It holds because the
        // vertices were appended in the same row order just above.
        const auto at = [&](int i, int j) { return base + uint32_t(j * resolution + i); };
        for (int j = 0; j + 1 < resolution; ++j)
            for (int i = 0; i + 1 < resolution; ++i) {
                // (i, j), (i, j + 1), (i + 1, j + 1) winds up with +X right and +Z forward.
                g_.triangles.push_back({at(i, j), at(i, j + 1), at(i + 1, j + 1)});
                // Second half of the cell, sharing the diagonal and its vertices with the first.
                // These triangles bypass Triangle, so their winding comes only from the order
                // written here.
                g_.triangles.push_back({at(i, j), at(i + 1, j + 1), at(i + 1, j)});
                // One flag for each of the two triangles. A resolution of 3 has 4 cells and so 8
                // triangles.
                g_.walkable.insert(g_.walkable.end(), {1, 1});
            }
    }

    // A shape without a response counts as colliding. The response is tested before the shape is
    // read, so a trigger with bad shape fields is skipped and raises no error.
    void Shape(const Pose& pose, const nlohmann::json& fields, const std::string& where) {
        const std::string response = fields.value("response", std::string("Collide"));
        if (response == "RaiseTriggerEvents" || response == "None") return;  // nothing stands on a trigger
        const std::string shape = fields.value("shape", std::string());
        if (shape == "Box") {
            Box(pose, VectorOr(fields, "center", float3(0.0f), where), Rotation(fields, "orientation", where),
                VectorOr(fields, "size", float3(1.0f), where), true);
        } else if (shape == "Sphere") {
            const float r = NumberOr(fields, "radius", 0.5f, where);
            // The sphere becomes its enclosing cube, a radius of 0.5 giving sides of 1, and is
            // never walkable.
            Box(pose, VectorOr(fields, "center", float3(0.0f), where), {1.0f, 0.0f, 0.0f, 0.0f}, float3(2.0f * r), false);
        } else if (shape == "Capsule") {
            const float3 v0 = VectorOr(fields, "vertex0", float3(0.0f, -0.5f, 0.0f), where);
            const float3 v1 = VectorOr(fields, "vertex1", float3(0.0f, 0.5f, 0.0f), where);
            const float r = NumberOr(fields, "radius", 0.5f, where);
            // The box around both end spheres in the object's own axes. The defaults give (0, 1,
            // 0) + (1, 1, 1), a box of 1 x 2 x 1. A slanted capsule is still enclosed, only more
            // loosely.
            Box(pose, (v0 + v1) * 0.5f, {1.0f, 0.0f, 0.0f, 0.0f}, glm::abs(v1 - v0) + float3(2.0f * r), false);
        } else if (shape == "ConvexHull") {
            Hull(pose, Points(fields, "points", where), where);
        } else if (shape == "Mesh") {
            const auto triangles = fields.find("triangles");
            if (triangles == fields.end() || !triangles->is_array()) throw SceneError{where + ".triangles: expected indices"};
            std::vector<int64_t> indices;
            for (const auto& i : *triangles) {
                // Checked explicitly because the JSON library would convert 1.5 to 1 without
                // complaint.
                if (!i.is_number_integer()) throw SceneError{where + ".triangles: expected whole numbers"};
                indices.push_back(i.get<int64_t>());
            }
            Mesh(pose, Points(fields, "vertices", where), indices, false, where);
        } else {
            // Also reached when the shape name is missing. The whole scene fails, so a collider
            // cannot drop out of the mesh unnoticed.
            throw SceneError{where + ".shape: unknown shape \"" + shape + "\""};
        }
    }

    // Handles the object's components first, then its children with the composed pose. The where
    // text grows on the way down, so an error names its place, such as
    // objects[2].children[0].components[1].
    void Object(const nlohmann::json& object, const Pose& parent, const std::string& where) {
        if (!object.is_object()) throw SceneError{where + ": expected an object"};
        const Pose pose = parent.Then(LocalPose(object, where));
        if (const auto components = object.find("components"); components != object.end() && components->is_array()) {
            for (size_t i = 0; i < components->size(); ++i) {
                const auto& c = (*components)[i];
                const std::string at = where + ".components[" + std::to_string(i) + "]";
                // A component that is not an object gets an empty type name and is not read any
                // further.
                const std::string type = c.is_object() ? c.value("type", std::string()) : std::string();
                if (type == "PhysicsShapeAuthoring") Shape(pose, c, at);
                else if (type == "TerrainAuthoring") Terrain(pose, c, at);
                else if (std::find(options_.seedComponents.begin(), options_.seedComponents.end(), type) != options_.seedComponents.end())
                    g_.seeds.push_back(pose.translation);
            }
        }
        if (const auto children = object.find("children"); children != object.end() && children->is_array()) {
            for (size_t i = 0; i < children->size(); ++i) Object((*children)[i], pose, where + ".children[" + std::to_string(i) + "]");
        }
    }

private:
    // The list itself is required, with no fallback for a missing or null key. An empty list
    // passes here and is left to the caller to judge.
    static std::vector<float3> Points(const nlohmann::json& fields, const char* key, const std::string& where) {
        const auto it = fields.find(key);
        if (it == fields.end() || !it->is_array()) throw SceneError{where + "." + key + ": expected a list of [x, y, z]"};
        std::vector<float3> out;
        for (size_t i = 0; i < it->size(); ++i) out.push_back(Vector((*it)[i], where + "." + key));
        return out;
    }

    NavGeometry& g_;
    const NavSceneOptions& options_;
};

// Read and parse errors come back as text that already names the path, so the callers return them
// unchanged and prefix only later errors.
std::variant<nlohmann::json, std::string> ReadJson(const std::string& path) {
    std::ifstream in(path);
    if (!in) return fmt::format("cannot open {0}", path);
    std::stringstream text;
    text << in.rdbuf();
    try {
        return nlohmann::json::parse(text.str());
    } catch (const std::exception& e) {
        return path + ": " + e.what();
    }
}

}  // namespace

// All or nothing: a single bad shape discards everything collected so far, and the geometry is
// returned only after Validate has no complaint.
std::variant<NavGeometry, std::string> NavSceneGeometry::FromScene(const nlohmann::json& scene, const NavSceneOptions& options) {
    const auto objects = scene.is_object() ? scene.find("objects") : scene.end();
    if (!scene.is_object() || objects == scene.end() || !objects->is_array()) return std::string("the scene has no \"objects\" list");
    NavGeometry geometry;
    try {
        Collector collector(geometry, options);
        // Top-level objects start from the identity pose.
        for (size_t i = 0; i < objects->size(); ++i) collector.Object((*objects)[i], Pose{}, "objects[" + std::to_string(i) + "]");
    } catch (const SceneError& e) {
        return e.message;
    } catch (const nlohmann::json::exception& e) {
        return std::string(e.what());
    }
    if (std::string problem = geometry.Validate(); !problem.empty()) return problem;
    return geometry;
}

std::variant<NavGeometry, std::string> NavSceneGeometry::ReadScene(const std::string& path, const NavSceneOptions& options) {
    auto json = ReadJson(path);
    if (auto* problem = std::get_if<std::string>(&json)) return *problem;
    auto result = FromScene(std::get<nlohmann::json>(json), options);
    // Changes the text inside the result, so the returned error names the file as well as the
    // place in the scene.
    if (auto* problem = std::get_if<std::string>(&result)) *problem = path + ": " + *problem;
    return result;
}

// Only the template's top-level objects are searched, not their children, and the first one
// carrying the component ends the search. base is a copy, so values already changed are lost when
// a later one fails.
std::variant<NavBuildSettings, std::string> NavSceneGeometry::SettingsFromCharacter(const nlohmann::json& characterTemplate,
                                                                                    NavBuildSettings base) {
    // Points into characterTemplate, so it is valid only while that argument lives.
    const nlohmann::json* authoring = nullptr;
    if (characterTemplate.is_object() && characterTemplate.contains("objects") && characterTemplate["objects"].is_array()) {
        for (const auto& object : characterTemplate["objects"]) {
            if (!object.is_object() || !object.contains("components") || !object["components"].is_array()) continue;
            for (const auto& c : object["components"]) {
                if (c.is_object() && c.value("type", std::string()) == "ThirdPersonCharacterAuthoring") authoring = &c;
            }
            if (authoring) break;
        }
    }
    if (!authoring) return std::string("the template has no ThirdPersonCharacterAuthoring");
    try {
        // A section that is missing or not an object leaves its settings at base, and so does a
        // missing or null field inside it. A field of the wrong type is an error.
        if (const auto step = authoring->find("StepAndSlopeHandling"); step != authoring->end() && step->is_object())
            base.agentMaxClimb = NumberOr(*step, "MaxStepHeight", base.agentMaxClimb, "StepAndSlopeHandling");
        if (const auto body = authoring->find("CharacterProperties"); body != authoring->end() && body->is_object()) {
            base.agentRadius = NumberOr(*body, "CapsuleRadius", base.agentRadius, "CharacterProperties");
            base.agentHeight = NumberOr(*body, "CapsuleHeight", base.agentHeight, "CharacterProperties");
            base.agentMaxSlopeDegrees = NumberOr(*body, "MaxGroundedSlopeDegrees", base.agentMaxSlopeDegrees, "CharacterProperties");
        }
    } catch (const SceneError& e) {
        return e.message;
    }
    // Runs after the merge, so the template's values are checked together with those kept from
    // base.
    if (std::string problem = base.Validate(); !problem.empty()) return problem;
    return base;
}

std::variant<NavBuildSettings, std::string> NavSceneGeometry::ReadCharacterSettings(const std::string& path, NavBuildSettings base) {
    auto json = ReadJson(path);
    if (auto* problem = std::get_if<std::string>(&json)) return *problem;
    auto result = SettingsFromCharacter(std::get<nlohmann::json>(json), base);
    if (auto* problem = std::get_if<std::string>(&result)) *problem = path + ": " + *problem;
    return result;
}

}  // namespace bm
