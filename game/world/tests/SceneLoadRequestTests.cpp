// Scene-load requests: the loads start at the system's next update, IsLoaded turns true only once
// every listed scene is in, a scene that cannot load keeps it false, and deferred requests work
// once played back.
#include "game/world/tests/WorldContentFixture.h"

#include "engine/ecs/EntityCommandBuffer.h"
#include "game/world/SceneLoadRequest.h"
#include "game/world/SceneLoadRequestSystem.h"
#include "game/world/SpawnPoint.h"

#include <vector>

namespace game::testing {
namespace {

class SceneLoadRequests : public WorldContentTest {
protected:
    SceneLoadRequests() {
        WriteScene("A", R"([{"name": "P", "components": [{"type": "SpawnPointAuthoring"}]}])");
        WriteScene("B", R"([{"name": "Q", "components": [{"type": "SpawnPointAuthoring", "associatedMap": "BeachMap"}]}])");
        Install();
        world_.GetOrCreateSystem<SceneLoadRequestSystem>();
    }
    bool IsLoaded(bm::Entity request) { return world_.GetComponent<SceneLoadRequest>(request).IsLoaded; }
    static bm::EntitySceneReference Scene(const char* name) { return bm::EntitySceneReference::FromName(name); }
};

TEST_F(SceneLoadRequests, LoadedOnlyOnceEveryListedSceneIsInAndTheListIsKeptUnlessAskedToClear) {
    std::vector<bm::EntitySceneReference> scenes{Scene("scenes/A"), Scene("scenes/B")};
    const bm::Entity request = SceneLoadRequestSystem::CreateSceneLoadRequest(world_, scenes, false);
    EXPECT_EQ(scenes.size(), 2u);
    EXPECT_FALSE(IsLoaded(request));

    int frames = 0;
    while (!IsLoaded(request) && frames < 10) {
        Step();
        ++frames;
    }
    ASSERT_TRUE(IsLoaded(request));
    // The loads start in the first update and are baked at the start of the next: never at once.
    EXPECT_GT(frames, 1);
    EXPECT_EQ(world_.Query<const SpawnPoint>().CalculateEntityCount(), 2);
    const auto listed = world_.GetBuffer<SceneIdentifier>(request);
    ASSERT_EQ(listed.Length(), 2);
    for (int i = 0; i < listed.Length(); ++i) EXPECT_TRUE(bm::EntityScenes::IsSceneLoaded(world_, listed[i].SceneEntity));
    // The request belongs to whoever waits on it.
    Step(3);
    EXPECT_TRUE(world_.Exists(request));

    std::vector<bm::EntitySceneReference> cleared{Scene("scenes/A")};
    SceneLoadRequestSystem::CreateSceneLoadRequest(world_, cleared, true);
    EXPECT_TRUE(cleared.empty());
}

TEST_F(SceneLoadRequests, AMissingSceneKeepsTheRequestWaitingWhileItsOtherScenesLoad) {
    std::vector<bm::EntitySceneReference> scenes{Scene("scenes/A"), Scene("scenes/Missing")};
    const bm::Entity request = SceneLoadRequestSystem::CreateSceneLoadRequest(world_, scenes, false);
    Step(10);
    EXPECT_FALSE(IsLoaded(request));
    EXPECT_EQ(world_.Query<const SpawnPoint>().CalculateEntityCount(), 1);
}

TEST_F(SceneLoadRequests, ADeferredRequestLoadsOnceItsCommandBufferPlaysBack) {
    bm::EntityCommandBuffer ecb;
    SceneLoadRequestSystem::CreateSceneLoadRequest(ecb, Scene("scenes/B"));
    EXPECT_EQ(world_.Query<const SceneLoadRequest>().CalculateEntityCount(), 0);
    ecb.Playback(world_);
    const auto requests = world_.Query<const SceneLoadRequest>().ToEntityArray();
    ASSERT_EQ(requests.size(), 1u);
    Step(10);
    EXPECT_TRUE(IsLoaded(requests.front()));
    const auto points = world_.Query<const SpawnPoint>().ToComponentArray<SpawnPoint>();
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].map, Map::BeachMap);
}

}  // namespace
}  // namespace game::testing
