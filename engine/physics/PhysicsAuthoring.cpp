// Content to colliders: the shape and terrain bakers, reading their fields leniently so that one
// bad collider is reported and skipped instead of failing the whole scene.
#include "engine/physics/PhysicsAuthoring.h"

#include "engine/content/Baker.h"
#include "engine/content/BakerRegistry.h"
#include "engine/content/ContentLibrary.h"
#include "engine/content/EntitySceneBaker.h"
#include "engine/core/Log.h"
#include "engine/physics/PhysicsComponents.h"

#include <cmath>
#include <limits>
#include <optional>

namespace bm {

namespace {

// Reads one component's raw fields; every problem becomes a located warning.
class LenientFields {
public:
    // The JSON, the location and the diagnostics are kept as references and must outlive the
    // reader; just the prefix is its own copy.
    LenientFields(const nlohmann::json& fields, const ContentLocation& where, std::string prefix, ContentDiagnostics& diagnostics)
        : fields_(fields), where_(where), prefix_(std::move(prefix)), diagnostics_(diagnostics) {}

    // Once set it stays set. A reader that refuses a value still returns a usable placeholder, so
    // callers can read several fields, report every problem in one bake, and then must test this
    // before they use any of the values.
    bool Failed() const { return failed_; }
    // Adds a warning rather than an error, located by file, object path and a dotted name such as
    // "components[1].size". The refusal counts against the whole component, not just the field.
    void Refuse(std::string_view field, std::string message) {
        failed_ = true;
        diagnostics_.Warning({where_.file, where_.objectPath, prefix_ + "." + std::string(field), std::move(message) + "; the collider is left out"});
    }
    // An explicit JSON null is treated like a missing field, so optional readers fall back to
    // their default without a warning.
    const nlohmann::json* Find(std::string_view field) const {
        const auto it = fields_.find(std::string(field));
        return it == fields_.end() || it->is_null() ? nullptr : &*it;
    }
    std::optional<float> Number(const nlohmann::json& value, std::string_view field) {
        // Here and below, the comma operator runs Refuse, which returns nothing, and then yields
        // the placeholder as the return value.
        if (!value.is_number()) return Refuse(field, "expected a number, found " + value.dump()), std::nullopt;
        const double d = value.get<double>();
        // The check is made on the double, before narrowing: 1e39 is finite as a double but beyond
        // the largest float, so it is refused instead of being cast.
        if (!std::isfinite(d) || std::abs(d) > double(std::numeric_limits<float>::max()))
            return Refuse(field, "the value " + value.dump() + " is not a finite number"), std::nullopt;
        return float(d);
    }
    float Float(std::string_view field, float fallback) {
        const auto* v = Find(field);
        if (!v) return fallback;
        // A missing field gives the fallback silently; one that is present but unusable gives it
        // too, with the reader marked as failed.
        return Number(*v, field).value_or(fallback);
    }
    float3 Vector(const nlohmann::json& value, std::string_view field) {
        if (!value.is_array() || value.size() != 3) return Refuse(field, "expected [x, y, z], found " + value.dump()), float3(0.0f);
        float3 out;
        // A bad component becomes 0 and the loop goes on, so [1, "a", "b"] yields two warnings,
        // both under the name of the vector itself.
        for (int i = 0; i < 3; ++i) out[i] = Number(value[size_t(i)], field).value_or(0.0f);
        return out;
    }
    float3 Float3(std::string_view field, float3 fallback) {
        const auto* v = Find(field);
        return v ? Vector(*v, field) : fallback;
    }
    // Returns a unit quaternion whatever the input: missing or refused fields give the identity,
    // and a usable one is normalized, so content need not store exact unit length.
    glm::quat Rotation(std::string_view field) {
        const auto* v = Find(field);
        if (!v) return glm::quat(1, 0, 0, 0);
        if (!v->is_array() || v->size() != 4) return Refuse(field, "expected [x, y, z, w], found " + v->dump()), glm::quat(1, 0, 0, 0);
        float q[4];
        for (int i = 0; i < 4; ++i) q[i] = Number((*v)[size_t(i)], field).value_or(0.0f);
        // Content stores x, y, z, w while this constructor takes w first, hence q[3] in front. [0,
        // 0, 0, 1] is therefore the identity.
        const glm::quat r(q[3], q[0], q[1], q[2]);
        // Normalizing a quaternion of almost no length would divide by nearly zero and give a
        // meaningless rotation.
        if (glm::length(r) < 1e-6f) return Refuse(field, "the rotation has no length"), glm::quat(1, 0, 0, 0);
        return glm::normalize(r);
    }
    std::vector<float3> Points(std::string_view field) {
        std::vector<float3> out;
        const auto* v = Find(field);
        // Unlike the scalar readers there is no fallback: a missing list is refused as well. An
        // empty array passes and is left for collider creation to judge.
        if (!v || !v->is_array()) return Refuse(field, "expected a list of [x, y, z]"), out;
        // The index goes into the field name, so a bad third point is reported as "points[2]" and
        // the points after it are still checked.
        for (size_t i = 0; i < v->size(); ++i) out.push_back(Vector((*v)[i], std::string(field) + "[" + std::to_string(i) + "]"));
        return out;
    }
    std::vector<float> Numbers(std::string_view field) {
        std::vector<float> out;
        const auto* v = Find(field);
        if (!v || !v->is_array()) return Refuse(field, "expected a list of numbers"), out;
        out.reserve(v->size());
        for (size_t i = 0; i < v->size(); ++i) out.push_back(Number((*v)[i], std::string(field) + "[" + std::to_string(i) + "]").value_or(0.0f));
        return out;
    }
    std::vector<int32_t> Indices(std::string_view field) {
        std::vector<int32_t> out;
        const auto* v = Find(field);
        if (!v || !v->is_array()) return Refuse(field, "expected a list of vertex indices"), out;
        for (size_t i = 0; i < v->size(); ++i) {
            const auto& e = (*v)[i];
            // Bounds are tested in 64 bits before the cast to int32_t. An unsigned value too large
            // for int64_t comes out negative here, so the first test refuses it too.
            if (!e.is_number_integer() || e.get<int64_t>() < 0 || e.get<int64_t>() > std::numeric_limits<int32_t>::max()) {
                Refuse(std::string(field) + "[" + std::to_string(i) + "]", "expected a vertex index, found " + e.dump());
                // Stops at the first bad index, where Points and Numbers go on through the whole
                // list.
                return {};
            }
            out.push_back(int32_t(e.get<int64_t>()));
        }
        return out;
    }
    // lo and hi are inclusive and apply to values found in the content; the fallback is returned
    // unchecked, so a caller may pass one outside the range to stand for "missing".
    int64_t Integer(std::string_view field, int64_t fallback, int64_t lo, int64_t hi) {
        const auto* v = Find(field);
        if (!v) return fallback;
        // A number written with a decimal point is refused even when it is whole, such as 3.0.
        if (!v->is_number_integer() && !v->is_number_unsigned())
            return Refuse(field, "expected a whole number, found " + v->dump()), fallback;
        // Unsigned values above INT64_MAX are clamped to it instead of wrapping to a negative
        // number, so they still exceed the upper bounds used in this code.
        const int64_t n = v->is_number_unsigned() ? int64_t(std::min<uint64_t>(v->get<uint64_t>(), uint64_t(INT64_MAX))) : v->get<int64_t>();
        if (n < lo || n > hi) return Refuse(field, "the value " + v->dump() + " is outside " + std::to_string(lo) + " to " + std::to_string(hi)), fallback;
        return n;
    }
    // An enumeration by name or index; -1 (and a refusal) for anything else.
    int Choice(std::string_view field, int fallback, std::initializer_list<std::string_view> names) {
        const auto* v = Find(field);
        if (!v) return fallback;
        int index = 0;
        for (const std::string_view name : names) {
            // Names must match exactly, including case. For motion, both "Moving" and 1 give index
            // 1, whereas the string "1" matches nothing.
            if ((v->is_string() && v->get<std::string>() == name) || (v->is_number_integer() && v->get<int64_t>() == index)) return index;
            ++index;
        }
        std::string allowed;
        for (const std::string_view name : names) allowed += (allowed.empty() ? "" : ", ") + std::string(name);
        Refuse(field, "unknown value " + v->dump() + " (expected one of " + allowed + ")");
        return -1;
    }

private:
    const nlohmann::json& fields_;
    const ContentLocation& where_;
    std::string prefix_;
    ContentDiagnostics& diagnostics_;
    bool failed_ = false;
};

// Missing masks default to all 32 bits set. The masks are read as 64-bit integers so that
// 0xFFFFFFFF fits; -1 is not accepted as a shorthand for it.
CollisionFilter ReadFilter(LenientFields& f) {
    CollisionFilter filter;
    filter.BelongsTo = uint32_t(f.Integer("belongsTo", 0xFFFFFFFF, 0, 0xFFFFFFFF));
    filter.CollidesWith = uint32_t(f.Integer("collidesWith", 0xFFFFFFFF, 0, 0xFFFFFFFF));
    filter.GroupIndex = int32_t(f.Integer("groupIndex", 0, INT32_MIN, INT32_MAX));
    return filter;
}

PhysicsMaterial ReadMaterial(LenientFields& f) {
    const int r = f.Choice("response", 0, {"Collide", "CollideRaiseCollisionEvents", "RaiseTriggerEvents", "None"});
    // An unknown response becomes index 0 just to keep the cast in range; the refusal is already
    // recorded, so ReadShape drops the collider before this material is used.
    return PhysicsMaterial{CollisionResponsePolicy(r < 0 ? 0 : r)};
}

// Returns null whenever the collider must be left out, with the reason already reported through f.
// Geometry is checked twice: field by field by the readers, then as a whole by the Collider
// factory.
Collider::Result ReadShape(LenientFields& f) {
    // The fallback -2 tells a missing shape apart from an unknown one, which Choice has already
    // reported and returns as -1.
    const int shape = f.Choice("shape", -2, {"Box", "Sphere", "Capsule", "ConvexHull", "Mesh"});
    if (shape == -2) return f.Refuse("shape", "no shape given"), nullptr;
    const CollisionFilter filter = ReadFilter(f);
    const PhysicsMaterial material = ReadMaterial(f);
    // Placed after the filter and material reads so their problems are reported together with an
    // unknown shape. It also catches a refused motion, which Bake reads through the same reader
    // before calling here.
    if (f.Failed()) return nullptr;
    Collider::Error error;
    Collider::Result made;
    switch (shape) {
        case 0: {
            BoxGeometry box;
            box.Center = f.Float3("center", float3(0.0f));
            box.Orientation = f.Rotation("orientation");
            box.Size = f.Float3("size", float3(1.0f));
            // Reading the geometry may have refused something since the check above, and the
            // placeholders left behind must not be built into a collider.
            if (f.Failed()) return nullptr;
            made = Collider::CreateBox(box, filter, material, &error);
            break;
        }
        case 1: {
            SphereGeometry sphere;
            sphere.Center = f.Float3("center", float3(0.0f));
            sphere.Radius = f.Float("radius", 0.5f);
            if (f.Failed()) return nullptr;
            made = Collider::CreateSphere(sphere, filter, material, &error);
            break;
        }
        case 2: {
            CapsuleGeometry capsule;
            capsule.Vertex0 = f.Float3("vertex0", capsule.Vertex0);
            capsule.Vertex1 = f.Float3("vertex1", capsule.Vertex1);
            capsule.Radius = f.Float("radius", 0.5f);
            if (f.Failed()) return nullptr;
            made = Collider::CreateCapsule(capsule, filter, material, &error);
            break;
        }
        case 3: {
            const auto points = f.Points("points");
            if (f.Failed()) return nullptr;
            made = Collider::CreateConvexHull(points, filter, material, &error);
            break;
        }
        case 4: {
            const auto vertices = f.Points("vertices");
            const auto triangles = f.Indices("triangles");
            if (f.Failed()) return nullptr;
            made = Collider::CreateMesh(vertices, triangles, filter, material, &error);
            break;
        }
        default:
            return nullptr;
    }
    // The factory names the field at fault where it can; otherwise the warning is placed on
    // "shape".
    if (!made) f.Refuse(error.Field.empty() ? "shape" : error.Field, error.Message);
    return made;
}

// Gives the position of the component being baked, taken from its location text, or -1 when there
// is no bracket. atoi stops at the closing bracket, so "3]" reads as 3.
int ComponentIndexOf(const ContentLocation& where) {
    // "components[3]"
    const auto open = where.fieldPrefix.find('[');
    if (open == std::string::npos) return -1;
    return std::atoi(where.fieldPrefix.c_str() + open + 1);
}

// Marks every field of the component being baked as read: the bakers read the raw JSON.
void TouchAll(Baker& baker, const ContentComponent& component) {
    for (const auto& [key, value] : component.fields.items()) {
        // Raw is called for its effect on the baker's record of read fields; the value it returns
        // is not used.
        if (key != "type") baker.Fields().Raw(key);
    }
}

}  // namespace

void PhysicsShapeAuthoring::Bake(Baker& baker) {
    const ContentObject& object = baker.Object();
    const int self = ComponentIndexOf(baker.Fields().Location());
    if (self < 0 || size_t(self) >= object.components.size()) return;
    // Must come before the early return below, so that the second and later shape components,
    // which bake nothing themselves, also have their fields marked.
    TouchAll(baker, object.components[size_t(self)]);
    // The first shape component of the object bakes them all into one body.
    std::vector<const ContentComponent*> shapes;
    for (const ContentComponent& c : object.components) {
        if (c.type == kTypeName) shapes.push_back(&c);
    }
    // Compares addresses within object.components, so exactly one of the object's shape components
    // goes on to build the body.
    if (shapes.empty() || shapes.front() != &object.components[size_t(self)]) return;

    ContentDiagnostics& diagnostics = baker.Fields().Diagnostics();
    const ContentLocation& where = baker.Fields().Location();
    std::vector<Collider::Child> children;
    bool moving = false;
    for (size_t i = 0; i < shapes.size(); ++i) {
        // The prefix comes from the shape's own index, not from the component being baked, so a
        // warning about the second shape points at the second shape.
        LenientFields f(shapes[i]->fields, where, "components[" + std::to_string(shapes[i]->index) + "]", diagnostics);
        const int motion = f.Choice("motion", 0, {"Static", "Moving"});
        // The first shape alone decides whether the body moves, even if its collider is then left
        // out; motion on later shapes is still validated.
        if (i == 0) moving = motion == 1;
        Collider::Result collider = ReadShape(f);
        if (!collider) continue;
        // Counts the shapes in the content, not those that succeeded: a mesh beside a refused box
        // is left out all the same.
        if (shapes.size() > 1 && !collider->IsConvex()) {
            f.Refuse("shape", "a mesh cannot share its body with other shapes: give it an object of its own");
            continue;
        }
        children.push_back({std::move(collider), {}});
    }
    if (children.empty()) return;
    Collider::Result body;
    // Tests shapes, not children: with two shapes of which one was refused, the survivor still
    // goes through CreateCompound as a single child.
    if (shapes.size() == 1) {
        body = children.front().Shape;
    } else {
        Collider::Error error;
        body = Collider::CreateCompound(std::move(children), &error);
        if (!body) {
            diagnostics.Warning({where.file, where.objectPath, where.fieldPrefix, error.Message + "; the collider is left out"});
            return;
        }
    }
    const Entity entity = baker.GetEntity(TransformUsage::Dynamic);
    // PhysicsCollider receives a bare pointer, so the Result it points into is stored on the same
    // entity as PhysicsColliderBlob; the local one ends with this call.
    baker.AddComponent(entity, PhysicsCollider{body.get()});
    baker.AddComponentObject(entity, PhysicsColliderBlob{body});
    if (!moving) baker.AddComponent(entity, PhysicsStatic{});
}

Collider::Result TerrainAuthoring::CreateTerrainColliderV2(int resolution, const std::vector<float>& heights, const float3& scale,
                                                           CollisionFilter filter, TerrainCollisionMethod method, Collider::Error* error) {
    TerrainGeometry terrain;
    terrain.SizeX = resolution;
    terrain.SizeZ = resolution;
    terrain.Scale = scale;
    terrain.Method = method;
    // The clamp keeps a negative resolution from turning into a huge size_t. The size set here is
    // also what the heights are compared with below.
    terrain.Heights.assign(size_t(std::max(resolution, 0)) * size_t(std::max(resolution, 0)), 0.0f);
    const float length = float(resolution - 1) * scale.z;
    // Guards the division below: a resolution of 1 gives length 0. Writing the test as !(length >
    // 0) also catches NaN, which length <= 0 would let through.
    if (heights.size() != terrain.Heights.size() || !(length > 0.0f) || !std::isfinite(length)) {
        // Let creation name the fault.
        terrain.Heights = heights;
        return Collider::CreateTerrain(std::move(terrain), filter, {}, error);
    }
    // Inversely proportional to the terrain's length along z, and in the same units as the raw
    // heights: resolution 3 with scale.z 2 gives length 4 and a lift of 0.00125.
    const float lift = 0.005f / length;
    for (int j = 0; j < resolution; ++j) {
        for (int i = 0; i < resolution; ++i) {
            // Samples are stored row by row, with i running fastest. Those where i + j is odd are
            // raised, so direct neighbours get different offsets while diagonal ones get the same.
            const size_t at = size_t(j) * size_t(resolution) + size_t(i);
            terrain.Heights[at] = heights[at] + (((i + j) & 1) ? lift : 0.0f);
        }
    }
    return Collider::CreateTerrain(std::move(terrain), filter, {}, error);
}

void TerrainAuthoring::Bake(Baker& baker) {
    const ContentObject& object = baker.Object();
    const int self = ComponentIndexOf(baker.Fields().Location());
    if (self < 0 || size_t(self) >= object.components.size()) return;
    const ContentComponent& component = object.components[size_t(self)];
    TouchAll(baker, component);
    ContentDiagnostics& diagnostics = baker.Fields().Diagnostics();
    LenientFields f(component.fields, baker.Fields().Location(), baker.Fields().Location().fieldPrefix, diagnostics);
    // Absent or null heights end the bake with a log line and no content diagnostic; heights of
    // the wrong type are refused by Numbers further down.
    if (!f.Find("heights")) {
        Log::Warning("Terrain game object not found!");
        return;
    }
    // A missing resolution gives 0, which is not refused here. It makes the length negative in
    // CreateTerrainColliderV2, which then hands the heights to creation unlifted.
    const int resolution = int(f.Integer("resolution", 0, 2, 4097));
    const std::vector<float> heights = f.Numbers("heights");
    const float3 scale = f.Float3("scale", float3(1.0f));
    // Skipped after an earlier refusal, because a malformed scale comes back with zeros in it and
    // would be reported a second time.
    if (!f.Failed() && (scale.x <= 0.0f || scale.y <= 0.0f || scale.z <= 0.0f))
        f.Refuse("scale", "every axis of the terrain scale must be above zero");
    // The layer becomes a shift count: outside 0..31 it names no bit.
    const int64_t layer = f.Integer("layer", 0, 0, 31);
    CollisionFilter filter;
    // Terrain belongs to a single layer bit, so layer 3 gives 8, unlike shapes, whose belongsTo is
    // a full mask. A refused layer falls back to 0, which keeps the shift valid until Failed is
    // tested.
    filter.BelongsTo = 1u << uint32_t(layer);
    filter.CollidesWith = uint32_t(f.Integer("collidesWith", 0xFFFFFFFF, 0, 0xFFFFFFFF));
    filter.GroupIndex = int32_t(f.Integer("groupIndex", 0, INT32_MIN, INT32_MAX));
    const int method = f.Choice("collisionMethod", 1, {"VertexSamples", "Triangles"});
    // Comes after the last read, so one bake reports every bad field, and before the cast of
    // method, which is -1 after a refusal.
    if (f.Failed()) return;
    Collider::Error error;
    const Collider::Result collider =
        CreateTerrainColliderV2(resolution, heights, scale, filter, TerrainCollisionMethod(method), &error);
    if (!collider) {
        Log::Warning("Collider is invalid!");
        f.Refuse(error.Field, error.Message);
        return;
    }
    const Entity entity = baker.GetEntity(TransformUsage::Dynamic);
    baker.AddComponent(entity, PhysicsCollider{collider.get()});
    baker.AddComponentObject(entity, PhysicsColliderBlob{collider});
    // Terrain has no motion field and is static in every case.
    baker.AddComponent(entity, PhysicsStatic{});
}

// The type names registered here are the ones content components carry;
// PhysicsShapeAuthoring::Bake compares against the same constant to find its sibling shapes.
void RegisterPhysicsBakers(BakerRegistry& registry) {
    registry.Register(std::string(PhysicsShapeAuthoring::kTypeName), &PhysicsShapeAuthoring::Bake);
    registry.Register(std::string(TerrainAuthoring::kTypeName), &TerrainAuthoring::Bake);
}

// Returns false just when the scene document fails to load. A collider refused during baking shows
// up as a warning in diagnostics and leaves the result true.
bool BakeSceneColliders(World& world, const ContentLibrary& library, std::string_view scene, ContentDiagnostics& diagnostics) {
    const auto document = library.Load(scene, diagnostics);
    if (!document) return false;
    BakerRegistry bakers;
    RegisterPhysicsBakers(bakers);
    bakers.RegisterNullBakersFor(*document);
    EntitySceneBaker baker(world, library, bakers, diagnostics);
    // Bake needs a list to fill with entities; it is dropped on return, so callers have to find
    // the results in the world.
    std::vector<Entity> made;
    baker.Bake(*document, made);
    return true;
}

}  // namespace bm
