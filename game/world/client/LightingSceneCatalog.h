// The build's ordinary scenes by index, as the render environment loads its lighting scenes:
// additive loads and unloads by index, making one the active scene, and the notification that a
// scene has loaded. The client program installs the one over its scene manager.
#pragma once

#include "engine/scene/StaticEvent.h"

#include <cstdint>
#include <string>
#include <vector>

namespace bm {
class SceneManager;
}

namespace game {

class LightingSceneCatalog {
public:
    LightingSceneCatalog();
    virtual ~LightingSceneCatalog();
    LightingSceneCatalog(const LightingSceneCatalog&) = delete;
    LightingSceneCatalog& operator=(const LightingSceneCatalog&) = delete;

    // The live catalog made last; null when there is none (nothing is loaded then).
    static LightingSceneCatalog* Current();

    virtual void LoadAdditive(int32_t buildIndex) = 0;
    virtual void Unload(int32_t buildIndex) = 0;
    virtual void SetActive(int32_t buildIndex) = 0;

    // A scene of the build finished loading (its index).
    bm::StaticEvent<int32_t>& SceneLoaded() { return sceneLoaded_; }

protected:
    bm::StaticEvent<int32_t> sceneLoaded_;

private:
    LightingSceneCatalog* previous_ = nullptr;
};

// The catalog over a scene manager: index i is the i-th content scene name of the build list.
class SceneManagerLightingScenes : public LightingSceneCatalog {
public:
    SceneManagerLightingScenes(bm::SceneManager& scenes, std::vector<std::string> buildScenes);
    ~SceneManagerLightingScenes() override;

    void LoadAdditive(int32_t buildIndex) override;
    void Unload(int32_t buildIndex) override;
    void SetActive(int32_t buildIndex) override;
    // The index of a content scene name; -1 when the build does not list it.
    int32_t IndexOf(const std::string& name) const;

private:
    const std::string* NameOf(int32_t buildIndex) const;

    bm::SceneManager& scenes_;
    std::vector<std::string> buildScenes_;
    bm::EventSubscription subscription_;
};

}  // namespace game
