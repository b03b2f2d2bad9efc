// Bakes an instanced decoration: the template's mesh and material on the entity, and the list of
// positions its copies go to.
#pragma once

namespace bm {
class Baker;
}

namespace game {

struct MeshInstanceAuthoring {
    static constexpr const char* kTypeName = "MeshInstanceAuthoring";
    static void Bake(bm::Baker& baker);
};

}  // namespace game
