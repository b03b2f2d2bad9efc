// The ghost collection singleton's lifetime, and the default-variant systems' one call.
#include "engine/net/GhostComponentSerializerCollectionSystemGroup.h"

#include "engine/core/Log.h"
#include "engine/net/GhostDefaultVariantSystemBase.h"

namespace bm {

void GhostComponentSerializerCollectionSystemGroup::OnCreate() {
    store_ = std::make_unique<GhostCollectionStore>();
    GetWorld().AddComponent(GetWorld().CreateEntity(), GhostCollectionData{store_.get()});
}

void GhostComponentSerializerCollectionSystemGroup::OnDestroy() {
    // The singleton must not outlive what it points to.
    GhostCollectionData data;
    if (GetWorld().TryGetSingleton(data)) GetWorld().SetSingleton(GhostCollectionData{});
    store_.reset();
}

void GhostDefaultVariantSystemBase::OnCreate() {
    GhostCollectionData data;
    if (!GetWorld().TryGetSingleton(data) || data.Store == nullptr) {
        Log::Error("[Ghost] {0}: {1} found no ghost collection", GetWorld().Name(), Name());
        return;
    }
    RuleTable rules;
    RegisterDefaultVariants(rules);
    for (const auto& [type, rule] : rules) data.Store->Serializers().SetDefaultVariant(type, rule);
}

}  // namespace bm
