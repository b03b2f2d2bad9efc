// Ghost templates from template entities, and the rebuild that keeps layouts and hash current.
#include "engine/net/GhostCollectionStore.h"

#include "engine/core/Log.h"
#include "engine/ecs/Transforms.h"
#include "engine/net/GhostComponents.h"
#include "engine/net/NetworkStreamDriver.h"

#include <algorithm>

namespace bm {

namespace {
// The world's and the netcode's own bookkeeping never travels as part of a template.
bool IsBookkeeping(TypeIndex type) {
    return type == TypeIndexOf<Prefab>() || type == TypeIndexOf<Disabled>() || type == TypeIndexOf<LinkedEntityGroup>() ||
           type == TypeIndexOf<GhostType>() || type == TypeIndexOf<GhostInstance>() ||
           type == TypeIndexOf<GhostCleanup>() || type == TypeIndexOf<GhostOwner>() ||
           type == TypeIndexOf<GhostOwnerIsLocal>() ||
           type == TypeIndexOf<PredictedGhost>() || type == TypeIndexOf<PredictedGhostSpawn>() ||
           type == TypeIndexOf<Simulate>();
}
}  // namespace

int GhostCollectionStore::RegisterTemplate(World& world, Entity prefab, std::string name) {
    const EntityRecord* record = world.Record(prefab);
    if (record == nullptr || !world.HasComponent<Prefab>(prefab)) {
        Log::Error("[Ghost] {0}: ghost template {1} is not a template entity", world.Name(), name);
        return -1;
    }
    if (world.HasComponent<GhostType>(prefab)) {
        Log::Error("[Ghost] {0}: ghost template {1} is registered twice", world.Name(), name);
        return -1;
    }
    // Sorted by stable hash so that every process lists the components alike, whatever order
    // its type indices were handed out in.
    std::vector<TypeIndex> types;
    for (const TypeIndex t : record->Where->Owner->Types)
        if (!IsBookkeeping(t)) types.push_back(t);
    const TypeRegistry& registry = TypeRegistry::Instance();
    std::sort(types.begin(), types.end(),
              [&](TypeIndex a, TypeIndex b) { return registry.Get(a).StableHash < registry.Get(b).StableHash; });
    GhostTemplate ghostTemplate;
    ghostTemplate.Name = std::move(name);
    for (const TypeIndex t : types) {
        const TypeInfo& info = registry.Get(t);
        ghostTemplate.Components.push_back({{info.Name, info.StableHash, true, info.IsBuffer(), info.IsEnableable()}, 0});
    }
    const int index = collection_.Register(std::move(ghostTemplate));
    prefabs_.push_back(prefab);
    componentTypes_.push_back(std::move(types));
    world.AddComponent(prefab, GhostType{index});
    dirty_ = true;
    EnsureBuilt(world);
    return index;
}

void GhostCollectionStore::EnsureBuilt(World& world) {
    if (!dirty_ && builtStrategies_ == serializers_.Strategies().size() &&
        builtSerializers_ == serializers_.Serializers().size() && builtDefaults_ == serializers_.DefaultVariants().size())
        return;
    dirty_ = false;
    builtStrategies_ = serializers_.Strategies().size();
    builtSerializers_ = serializers_.Serializers().size();
    builtDefaults_ = serializers_.DefaultVariants().size();
    collection_.Build(serializers_);
    entryTypes_.clear();
    for (int t = 0; t < collection_.Count(); ++t) {
        std::vector<TypeIndex> entries;
        for (const GhostLayoutEntry& e : collection_.Layout(t).Entries)
            entries.push_back(componentTypes_[static_cast<size_t>(t)][static_cast<size_t>(e.ComponentIndex)]);
        entryTypes_.push_back(std::move(entries));
    }
    // Worlds without ghost templates speak no snapshots and keep the hash of an empty collection.
    NetworkStreamDriver driver;
    if (world.TryGetSingleton(driver) && driver.Stream)
        driver.Stream->SetGhostCollectionHash(collection_.Count() > 0 ? collection_.Hash() : 0);
}

}  // namespace bm
