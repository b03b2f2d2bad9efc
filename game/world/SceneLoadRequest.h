// A request to load entity scenes into a world, and the flag its owner waits on. The request
// entity's SceneIdentifier buffer lists the scenes; SceneLoadRequestSystem loads them.
#pragma once

#include "engine/content/EntitySceneReference.h"
#include "engine/content/SceneReference.h"
#include "engine/ecs/Entity.h"
#include "engine/ecs/TypeDescription.h"

namespace game {

struct SceneLoadRequest {
    bool IsLoaded = false;
};
BM_COMPONENT(SceneLoadRequest, BM_FIELD(IsLoaded));

struct SceneIdentifier {
    bm::EntitySceneReference SceneReference;
    // Null until the load has been started.
    bm::Entity SceneEntity;

    SceneIdentifier() = default;
    explicit SceneIdentifier(const bm::EntitySceneReference& reference) : SceneReference(reference) {}
};
BM_BUFFER(SceneIdentifier, BM_FIELD(SceneReference), BM_FIELD(SceneEntity));

}  // namespace game
