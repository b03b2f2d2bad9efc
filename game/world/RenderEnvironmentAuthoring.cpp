// The marker entity carries no transform: only the lighting scene's index.
#include "game/world/RenderEnvironmentAuthoring.h"

#include "engine/content/Baker.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "game/world/BuildSceneList.h"
#include "game/world/RenderEnvironment.h"

#include <string>

namespace game {

// Resolves the name of a map's lighting scene to its build index and bakes that index onto an
// entity. The first overload loads the scene list from the default resources; the second takes it
// from the caller and does the work.
void RenderEnvironmentAuthoring::Bake(bm::Baker& baker) { Bake(baker, BuildSceneList::Load(bm::Resources::Default())); }

void RenderEnvironmentAuthoring::Bake(bm::Baker& baker, const BuildSceneList& buildScenes) {
    const bm::EntitySceneReference scene = baker.GetSceneReference("LightingScene");
    RenderEnvironment environment;
    const std::string name(scene.Name.View());
    // An unnamed scene keeps -1 without a warning.
    if (!name.empty()) {
        environment.LightingSceneIndex = buildScenes.IndexOf(name);
        // An unknown scene only warns; the component is still added, with the negative index.
        if (environment.LightingSceneIndex < 0) {
            bm::Log::Warning("[Render] Lighting scene '{0}' of {1} is not in the build's scene list", name, baker.Object().path);
        }
    }
    baker.AddComponent(baker.GetEntity(bm::TransformUsage::None), environment);
}

}  // namespace game
