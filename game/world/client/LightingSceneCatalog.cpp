// Lighting scenes by build index over the scene manager.
#include "game/world/client/LightingSceneCatalog.h"

#include "engine/core/Log.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"

#include <algorithm>

namespace game {

namespace {
// Translates build indices to scene names for the scene manager's loads, unloads and activation,
// and loaded scene names back to indices for listeners. This pointer heads a chain of catalogs:
// each constructor remembers the one before it, and the destructor of the current one puts that
// back. An index outside the build list is logged and its request dropped.
LightingSceneCatalog* current = nullptr;
}

LightingSceneCatalog::LightingSceneCatalog() : previous_(current) { current = this; }

LightingSceneCatalog::~LightingSceneCatalog() {
    if (current == this) current = previous_;
}

LightingSceneCatalog* LightingSceneCatalog::Current() { return current; }

SceneManagerLightingScenes::SceneManagerLightingScenes(bm::SceneManager& scenes, std::vector<std::string> buildScenes)
    : scenes_(scenes), buildScenes_(std::move(buildScenes)) {
    // Scenes missing from the build list give -1 and are not announced.
    subscription_ = scenes_.SceneLoaded().Subscribe([this](bm::Scene& scene, bm::LoadSceneMode) {
        const int32_t index = IndexOf(scene.Name());
        if (index >= 0) sceneLoaded_.Invoke(index);
    });
}

// The handler captures this object, so it must not outlive it.
SceneManagerLightingScenes::~SceneManagerLightingScenes() { scenes_.SceneLoaded().Unsubscribe(subscription_); }

const std::string* SceneManagerLightingScenes::NameOf(int32_t buildIndex) const {
    if (buildIndex < 0 || static_cast<size_t>(buildIndex) >= buildScenes_.size()) {
        bm::Log::Warning("[Render] No scene {0} in the build's scene list", buildIndex);
        return nullptr;
    }
    return &buildScenes_[static_cast<size_t>(buildIndex)];
}

int32_t SceneManagerLightingScenes::IndexOf(const std::string& name) const {
    // A name listed twice resolves to its lowest index.
    const auto found = std::find(buildScenes_.begin(), buildScenes_.end(), name);
    return found == buildScenes_.end() ? -1 : static_cast<int32_t>(found - buildScenes_.begin());
}

void SceneManagerLightingScenes::LoadAdditive(int32_t buildIndex) {
    if (const std::string* name = NameOf(buildIndex)) scenes_.LoadSceneAsync(*name, bm::LoadSceneMode::Additive);
}

void SceneManagerLightingScenes::Unload(int32_t buildIndex) {
    if (const std::string* name = NameOf(buildIndex)) scenes_.UnloadSceneAsync(*name);
}

void SceneManagerLightingScenes::SetActive(int32_t buildIndex) {
    const std::string* name = NameOf(buildIndex);
    if (name == nullptr) return;
    // Does nothing until the manager has the scene, so activation belongs after the load.
    if (bm::Scene* scene = scenes_.GetScene(*name)) scenes_.SetActiveScene(*scene);
}

}  // namespace game
