// Bakes a map's environment marker: the build index of the lighting scene loaded beside the map.
#pragma once

namespace bm {
class Baker;
}

namespace game {

class BuildSceneList;

struct RenderEnvironmentAuthoring {
    static constexpr const char* kTypeName = "RenderEnvironmentAuthoring";
    // "LightingScene": {"scene": name}, indexed in the build's scene list resource.
    static void Bake(bm::Baker& baker);
    static void Bake(bm::Baker& baker, const BuildSceneList& buildScenes);
};

}  // namespace game
