// A world's ghost bookkeeping shared by its replication systems: the serializer collection that
// game code fills at world creation, the ghost templates (template entities registered in the
// same order on every end), and each template's component types resolved to this process's type
// indices. Reached through the GhostCollectionData singleton.
#pragma once

#include "engine/ecs/TypeRegistry.h"
#include "engine/ecs/World.h"
#include "engine/net/GhostCollection.h"
#include "engine/net/GhostComponentSerializerCollection.h"

#include <string>
#include <vector>

namespace bm {

class GhostCollectionStore {
public:
    GhostComponentSerializerCollection& Serializers() { return serializers_; }
    const GhostComponentSerializerCollection& Serializers() const { return serializers_; }
    // Resolved against the serializers as they are now (see EnsureBuilt).
    const GhostCollection& Collection() const { return collection_; }

    // Makes a template entity (tagged Prefab) a ghost template: every instance of it becomes a
    // ghost. Server and clients must register the same templates in the same order, before they
    // connect: the collection's hash is compared at the handshake. Returns the template index,
    // -1 (logged) when the entity is not a template or is registered already.
    int RegisterTemplate(World& world, Entity prefab, std::string name);

    int TemplateCount() const { return collection_.Count(); }
    Entity TemplateEntity(int index) const { return prefabs_[static_cast<size_t>(index)]; }
    // Per layout entry of the template: the component's type index here (kInvalidType when this
    // process does not know it).
    const std::vector<TypeIndex>& EntryTypes(int index) const { return entryTypes_[static_cast<size_t>(index)]; }
    // Per template component (GhostTemplate::Components order).
    const std::vector<TypeIndex>& ComponentTypes(int index) const { return componentTypes_[static_cast<size_t>(index)]; }

    // Rebuilds the layouts when serializers or templates changed since the last build, and hands
    // the hash to the world's network stream for its handshake.
    void EnsureBuilt(World& world);

private:
    GhostComponentSerializerCollection serializers_;
    GhostCollection collection_;
    std::vector<Entity> prefabs_;
    std::vector<std::vector<TypeIndex>> entryTypes_;
    std::vector<std::vector<TypeIndex>> componentTypes_;
    size_t builtStrategies_ = 0, builtSerializers_ = 0, builtDefaults_ = 0;
    bool dirty_ = true;
};

// Singleton of client and server worlds: the store, owned by the serializer-collection group.
struct GhostCollectionData {
    GhostCollectionStore* Store = nullptr;
};
BM_COMPONENT(GhostCollectionData, BM_FIELD(Store, ::bm::DontReplicate()));

}  // namespace bm
