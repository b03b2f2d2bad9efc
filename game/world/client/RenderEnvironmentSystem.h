// Loads the lighting scene a map's environment marker names when the marker arrives in a world,
// makes it the active scene once it has loaded, and unloads it when the marker goes. Local and
// client worlds, first in presentation.
#pragma once

#include "engine/ecs/EntityQuery.h"
#include "engine/ecs/PresentationSystemGroup.h"
#include "engine/ecs/SystemBase.h"
#include "engine/ecs/TypeDescription.h"
#include "engine/scene/StaticEvent.h"

#include <cstdint>

namespace game {

class LightingSceneCatalog;

// Survives its marker's destruction, so the system sees the marker go.
struct RenderEnvironmentCleanup {
    int32_t LightingSceneIndex = -1;
};
BM_CLEANUP_COMPONENT(RenderEnvironmentCleanup, BM_FIELD(LightingSceneIndex, bm::DontReplicate()));

class RenderEnvironmentSystem : public bm::SystemBase {
public:
    struct Singleton {
        int32_t ActiveLightingScene = -1;
    };

    static void Declare(bm::SystemDeclaration& d) {
        d.InGroup<bm::PresentationSystemGroup>().OrderFirst().RunsIn(bm::WorldFlags::Local | bm::WorldFlags::Client);
    }
    void OnCreate() override;
    void OnUpdate() override;
    void OnDestroy() override;

private:
    void OnSceneLoaded(int32_t buildIndex);

    bm::EntityQuery newMarkers_;
    bm::EntityQuery goneMarkers_;
    LightingSceneCatalog* catalog_ = nullptr;
    bm::EventSubscription subscription_;
};

BM_COMPONENT(RenderEnvironmentSystem::Singleton, BM_FIELD(ActiveLightingScene, bm::DontReplicate()));

}  // namespace game
