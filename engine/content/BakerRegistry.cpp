// Name-to-baker table.
#include "engine/content/BakerRegistry.h"

#include "engine/core/Log.h"

namespace bm {

bool BakerRegistry::Register(std::string authoringType, BakeFunction bake) {
    if (authoringType.empty() || !bake) {
        Log::Error("[Content] A baker needs an authoring type name and a bake function");
        return false;
    }
    if (bakers_.contains(authoringType)) {
        Log::Error("[Content] Authoring type '{0}' has two bakers; the first registration stays", authoringType);
        return false;
    }
    bakers_.emplace(std::move(authoringType), std::move(bake));
    return true;
}

bool BakerRegistry::Contains(std::string_view authoringType) const { return bakers_.find(authoringType) != bakers_.end(); }

const BakerRegistry::BakeFunction* BakerRegistry::Find(std::string_view authoringType) const {
    const auto it = bakers_.find(authoringType);
    return it == bakers_.end() ? nullptr : &it->second;
}

}  // namespace bm
