// Path lookups within one scene.
#include "engine/scene/Scene.h"

namespace bm {

// The first root named like the path's head decides: if the rest is not found under it, a later
// root of that name isn't tried.
SceneObject* Scene::Find(std::string_view path) const {
    const auto slash = path.find('/');
    const auto head = path.substr(0, slash);
    for (const auto& root : roots_) {
        if (root->Name() != head) continue;
        if (slash == std::string_view::npos) return root.get();
        return root->FindChild(path.substr(slash + 1));
    }
    return nullptr;
}

}  // namespace bm
