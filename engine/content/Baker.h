// What a baker sees while it turns one authoring component into entity data: the authoring
// object and its fields, the entities of objects and templates it refers to, and the operations
// that add components and buffers. Bakers may only write to entities of the scene being baked.
#pragma once

#include "engine/content/ContentDocument.h"
#include "engine/content/ContentFields.h"
#include "engine/content/EntitySceneReference.h"
#include "engine/ecs/World.h"

#include <string>
#include <string_view>
#include <vector>

namespace bm {

class EntitySceneBaker;

// How an entity's transform is baked. Dynamic: LocalTransform, Parent (the nearest dynamic
// ancestor) and LocalToWorld, so it keeps its pose and can move. None: no transform components.
enum class TransformUsage : uint8_t { None, Dynamic };

class Baker {
public:
    const ContentObject& Object() const;
    const std::string& File() const;
    // The object and all its ancestors are active.
    bool IsActive() const;
    // The fields of the component being baked.
    ContentFields& Fields() { return fields_; }

    // The entity of the object being baked.
    Entity GetEntity(TransformUsage usage = TransformUsage::None);
    // {"object": path} gives that object's entity, {"template": name} the template's prefab
    // root; a missing field or null gives Entity::Null. Faults are reported and give Null.
    Entity GetEntity(std::string_view field, TransformUsage usage);
    std::vector<Entity> GetEntities(std::string_view field, TransformUsage usage);
    Entity GetEntity(const ContentReference& reference, TransformUsage usage);
    // The authored object a {"object": path} or {"template": name} field names (a template's root
    // object), so a baker can look at what the referenced object is made of; nullptr for a
    // missing or null field and for faults, which are reported.
    const ContentObject* GetReferencedObject(std::string_view field);
    // {"scene": name}; an empty reference when the field is missing or null.
    EntitySceneReference GetSceneReference(std::string_view field);
    std::vector<EntitySceneReference> GetSceneReferences(std::string_view field);

    // A further entity that belongs to this object (and, in a template, to its linked group).
    // With Dynamic it is a child of the object's entity at the object's origin.
    Entity CreateAdditionalEntity(TransformUsage usage = TransformUsage::None, std::string_view name = {});

    template <typename T>
    void AddComponent(Entity entity, const T& value = T{}) {
        if (!CheckTarget(entity, TypeIndexOf<T>(), "AddComponent")) return;
        world_.AddComponent<T>(entity, value);
    }
    template <typename T>
    void SetComponent(Entity entity, const T& value) {
        if (!CheckOwned(entity, "SetComponent")) return;
        if (!world_.HasComponent<T>(entity)) {
            Fail("SetComponent of " + TypeInfoOf<T>().Name + " on an entity that lacks it");
            return;
        }
        world_.SetComponent<T>(entity, value);
    }
    // An enableable component added by this baker, baked enabled or disabled.
    template <typename T>
    void SetComponentEnabled(Entity entity, bool enabled) {
        if (!CheckOwned(entity, "SetComponentEnabled")) return;
        if (!world_.HasComponent<T>(entity)) {
            Fail("SetComponentEnabled of " + TypeInfoOf<T>().Name + " on an entity that lacks it");
            return;
        }
        world_.SetEnabled<T>(entity, enabled);
    }
    // Append the elements before the next component is added to the same entity: adding one
    // moves the entity and its buffers.
    template <typename T>
    DynamicBuffer<T> AddBuffer(Entity entity) {
        if (!CheckTarget(entity, TypeIndexOf<T>(), "AddBuffer")) return {};
        return world_.AddBuffer<T>(entity);
    }
    template <typename T>
    T* AddComponentObject(Entity entity, T value = T()) {
        if (!CheckTarget(entity, TypeIndexOf<T>(), "AddComponentObject")) return nullptr;
        return &world_.AddComponentObject<T>(entity, std::move(value));
    }

    // Reports a fault of this component's content at one of its fields.
    void Error(std::string_view field, std::string message) { fields_.Error(field, std::move(message)); }

private:
    friend class EntitySceneBaker;
    Baker(EntitySceneBaker& owner, World& world, void* node, ContentFields& fields)
        : owner_(owner), world_(world), node_(node), fields_(fields) {}

    bool CheckOwned(Entity entity, const char* operation);
    bool CheckTarget(Entity entity, TypeIndex type, const char* operation);
    void Fail(std::string message);

    EntitySceneBaker& owner_;
    World& world_;
    void* node_;  // the baker's node of the object being baked
    ContentFields& fields_;
};

}  // namespace bm
