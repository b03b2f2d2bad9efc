// Components the world itself gives meaning to: templates (Prefab), switched-off entities
// (Disabled), groups instantiated and destroyed as one (LinkedEntityGroup), and debug names.
#pragma once

#include "engine/ecs/TypeRegistry.h"

namespace bm {

// A template: excluded from default queries; Instantiate strips it from the copies.
struct Prefab {};
BM_COMPONENT(Prefab);

// Excluded from default queries; kept on instantiated copies.
struct Disabled {};
BM_COMPONENT(Disabled);

// The members of a group, the root first. Instantiating the root copies every member and remaps
// references between them; destroying the root destroys every member.
struct LinkedEntityGroup {
    Entity Value;
};
BM_BUFFER(LinkedEntityGroup, BM_FIELD(Value));

// Marks an entity that was destroyed while it still had cleanup components; it goes once the
// last of them is removed.
struct CleanupEntity {};
BM_COMPONENT(CleanupEntity);

}  // namespace bm
