// The operations bakers call, checked against the scene being baked.
#include "engine/content/Baker.h"

#include "engine/content/EntitySceneBaker.h"

namespace bm {

// Forwards what a baker asks for to the EntitySceneBaker that owns the scene, and checks entities
// before a component operation writes to them. The header only forward-declares the owner and so
// cannot name its nested Node type; node_ is therefore a void pointer that is cast back here at
// each use. References are read through fields_ and resolved by the owner, while scene references
// are checked here and stay names.
const ContentObject& Baker::Object() const { return *static_cast<const EntitySceneBaker::Node*>(node_)->object; }

const std::string& Baker::File() const { return static_cast<const EntitySceneBaker::Node*>(node_)->document->File(); }

bool Baker::IsActive() const { return static_cast<const EntitySceneBaker::Node*>(node_)->active; }

Entity Baker::GetEntity(TransformUsage usage) {
    auto& node = *static_cast<EntitySceneBaker::Node*>(node_);
    // The node is passed by reference and its entity is read only after the request, so keep this
    // order.
    owner_.Request(node, usage);
    return node.entity;
}

Entity Baker::GetEntity(const ContentReference& reference, TransformUsage usage) {
    return owner_.Resolve(*static_cast<EntitySceneBaker::Node*>(node_), fields_, reference, usage);
}

Entity Baker::GetEntity(std::string_view field, TransformUsage usage) { return GetEntity(fields_.Reference(field), usage); }

std::vector<Entity> Baker::GetEntities(std::string_view field, TransformUsage usage) {
    std::vector<Entity> result;
    // A reference that resolves to Entity::Null keeps its slot, so the result lines up with the
    // references as read.
    for (const auto& reference : fields_.References(field)) result.push_back(GetEntity(reference, usage));
    return result;
}

const ContentObject* Baker::GetReferencedObject(std::string_view field) {
    // Unlike GetEntity, this passes no transform usage: looking at an object does not ask for one.
    const auto* node = owner_.ResolveNode(*static_cast<EntitySceneBaker::Node*>(node_), fields_, fields_.Reference(field));
    return node != nullptr ? node->object : nullptr;
}

namespace {

// An absent reference gives an empty result without an error; a wrong kind, an invalid name or a
// name that does not fit gives the same empty result with one. Callers cannot tell these apart
// from the value alone.
EntitySceneReference SceneReferenceOf(ContentFields& fields, const ContentReference& reference) {
    if (reference.IsNone()) return {};
    const auto& where = fields.Location();
    if (reference.kind != ContentReferenceKind::Scene) {
        fields.Diagnostics().Error({where.file, where.objectPath, reference.field, "expected {\"scene\": name}"});
        return {};
    }
    if (!ContentLibrary::IsValidName(reference.target)) {
        fields.Diagnostics().Error(
            {where.file, where.objectPath, reference.field, "'" + reference.target + "' is not a valid content name"});
        return {};
    }
    EntitySceneReference scene;
    if (!scene.Name.Assign(reference.target)) {
        fields.Diagnostics().Error({where.file, where.objectPath, reference.field,
                                    "scene name longer than " + std::to_string(decltype(scene.Name)::Capacity) + " bytes"});
        return {};
    }
    return scene;
}

}  // namespace

EntitySceneReference Baker::GetSceneReference(std::string_view field) {
    return SceneReferenceOf(fields_, fields_.Reference(field));
}

std::vector<EntitySceneReference> Baker::GetSceneReferences(std::string_view field) {
    std::vector<EntitySceneReference> result;
    for (const auto& reference : fields_.References(field)) result.push_back(SceneReferenceOf(fields_, reference));
    return result;
}

Entity Baker::CreateAdditionalEntity(TransformUsage usage, std::string_view name) {
    return owner_.AddExtra(*static_cast<EntitySceneBaker::Node*>(node_), usage, name);
}

// The fault lies in what the baker did and not in one authored value, so it is reported at the
// component's "type" field.
void Baker::Fail(std::string message) { fields_.Error("type", std::move(message)); }

bool Baker::CheckOwned(Entity entity, const char* operation) {
    if (owner_.Owns(entity) && world_.Exists(entity)) return true;
    Fail(std::string(operation) + " on an entity that is not part of the scene being baked");
    return false;
}

// For operations that add something; those that change an existing component use CheckOwned alone.
// Ownership comes first, so HasComponent is asked only about an entity that exists.
bool Baker::CheckTarget(Entity entity, TypeIndex type, const char* operation) {
    if (!CheckOwned(entity, operation)) return false;
    if (world_.HasComponent(entity, type)) {
        Fail(std::string(operation) + ": the entity already has " + TypeRegistry::Instance().Get(type).Name);
        return false;
    }
    return true;
}

}  // namespace bm
