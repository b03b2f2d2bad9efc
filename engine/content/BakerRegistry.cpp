// Name-to-baker table.
#include "engine/content/BakerRegistry.h"

#include "engine/content/Baker.h"
#include "engine/content/ContentDocument.h"
#include "engine/core/Log.h"

namespace bm {

bool BakerRegistry::Register(std::string authoringType, BakeFunction bake) {
    if (authoringType.empty() || !bake) {
        Log::Error("[Content] A baker needs an authoring type name and a bake function");
        return false;
    }
    // Tested before the moves below, so the name is still intact for the message.
    if (bakers_.contains(authoringType)) {
        Log::Error("[Content] Authoring type '{0}' has two bakers; the first registration stays", authoringType);
        return false;
    }
    bakers_.emplace(std::move(authoringType), std::move(bake));
    return true;
}

bool BakerRegistry::Contains(std::string_view authoringType) const { return bakers_.find(authoringType) != bakers_.end(); }

const BakerRegistry::BakeFunction* BakerRegistry::Find(std::string_view authoringType) const {
    // Entries are map nodes and nothing here erases them, so a returned pointer stays valid
    // through later registrations.
    const auto it = bakers_.find(authoringType);
    return it == bakers_.end() ? nullptr : &it->second;
}

namespace {
void RegisterNullBakers(BakerRegistry& registry, const ContentObject& object) {
    for (const auto& component : object.components) {
        // Also skips a type met earlier in the same walk, which Register would otherwise log as a
        // duplicate.
        if (registry.Contains(component.type)) continue;
        registry.Register(component.type, [](Baker& baker) {
            for (const auto& [key, value] : baker.Object().components.front().fields.items()) {
                if (key != "type") baker.Fields().Raw(key);
            }
        });
    }
    for (const ContentObject& child : object.children) RegisterNullBakers(registry, child);
}
}  // namespace

// Call this after the real bakers are registered: a real one that comes later for the same type
// would be refused.
void BakerRegistry::RegisterNullBakersFor(const ContentDocument& document) {
    for (const ContentObject& object : document.Objects()) RegisterNullBakers(*this, object);
}

}  // namespace bm
