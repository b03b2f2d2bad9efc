// A reference to an entity scene by content name, small and plain enough to live inside
// components and buffer elements (the resources' scene list, the menu scene).
#pragma once

#include "engine/core/FixedString.h"
#include "engine/ecs/TypeRegistry.h"

#include <string_view>

namespace bm {

struct EntitySceneReference {
    FixedString<128> Name;

    static EntitySceneReference FromName(std::string_view name) {
        EntitySceneReference reference;
        reference.Name.Assign(name);
        return reference;
    }
    bool IsValid() const { return !Name.IsEmpty(); }
    friend bool operator==(const EntitySceneReference& a, const EntitySceneReference& b) {
        return a.Name.View() == b.Name.View();
    }
};
BM_STRUCT(EntitySceneReference, BM_FIELD(Name));

}  // namespace bm
