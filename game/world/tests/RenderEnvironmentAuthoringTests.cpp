// The environment marker's baker: the lighting scene's place in the build's scene list, -1 for
// none or for a scene the build does not list; and reading that list.
#include "game/world/tests/WorldContentFixture.h"

#include "engine/core/LogCapture.h"
#include "engine/core/Resources.h"
#include "engine/ecs/Transforms.h"
#include "game/world/BuildSceneList.h"
#include "game/world/RenderEnvironment.h"
#include "game/world/RenderEnvironmentAuthoring.h"

#include <map>
#include <string>

namespace game::testing {
namespace {

// Covers the path from the build's scene list to the index stored on a baked marker. The baking
// test registers a baker bound to a hand-made list, loads a scene of markers and compares the
// index of each by name. The list tests then check the lookup itself, the JSON forms that parsing
// refuses, and the list found in the content folder.
class RenderEnvironmentBaking : public WorldContentTest {};

TEST_F(RenderEnvironmentBaking, MarkersGetTheirLightingScenesBuildIndex) {
    const BuildSceneList build({"scenes/BrackmoorOnline", "scenes/lighting/Dusk", "scenes/lighting/Noon"});
    // The lambda holds the list by reference, so the list must stay alive until the scene has been
    // baked in Step below.
    bakers_.Register(RenderEnvironmentAuthoring::kTypeName, [&build](bm::Baker& baker) { RenderEnvironmentAuthoring::Bake(baker, build); });
    WriteScene("Map", R"([
        {"name": "Noon", "components": [{"type": "RenderEnvironmentAuthoring", "LightingScene": {"scene": "scenes/lighting/Noon"}}]},
        {"name": "Dusk", "components": [{"type": "RenderEnvironmentAuthoring", "LightingScene": {"scene": "scenes/lighting/Dusk"}}]},
        {"name": "None", "components": [{"type": "RenderEnvironmentAuthoring", "LightingScene": null}]},
        {"name": "Unlisted", "components": [{"type": "RenderEnvironmentAuthoring", "LightingScene": {"scene": "scenes/lighting/Fog"}}]}
    ])");
    Install();
    // Capturing starts just before the load, so the count at the end covers the messages of this
    // load.
    const bm::LogCapture log;
    const bm::Entity scene = bm::EntityScenes::LoadSceneAsync(world_, "scenes/Map");
    Step();
    ASSERT_TRUE(bm::EntityScenes::IsSceneLoaded(world_, scene));
    std::map<std::string, int32_t> indices;
    world_.Query<const RenderEnvironment>().ForEach([&](bm::Entity e, const RenderEnvironment& environment) {
        // Keyed by entity name, so the comparison does not depend on the query's order.
        indices[world_.GetName(e)] = environment.LightingSceneIndex;
        EXPECT_FALSE(world_.HasComponent<bm::LocalTransform>(e)) << "the marker needs no transform";
    });
    // Positions count from zero: Dusk is second in the list and gets 1, Noon is third and gets 2.
    EXPECT_EQ(indices, (std::map<std::string, int32_t>{{"Noon", 2}, {"Dusk", 1}, {"None", -1}, {"Unlisted", -1}}));
    // Only the unlisted scene is reported. A null scene is a valid choice and gets its -1
    // silently.
    EXPECT_EQ(log.Count("not in the build's scene list"), 1u);
}

TEST(BuildSceneListTest, OnlyAListOfContentNamesIsAccepted) {
    std::string whyNot;
    const auto list = BuildSceneList::FromJson(nlohmann::json::parse(R"({"scenes": ["scenes/A", "scenes/maps/B"]})"));
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(list->IndexOf("scenes/maps/B"), 1);
    EXPECT_EQ(list->IndexOf("scenes/C"), -1);
    // In turn: a root that is not an object, a string in place of the list, an entry that is not a
    // string, and a path that climbs out of the content folder.
    for (const char* bad : {R"([])", R"({"scenes": "scenes/A"})", R"({"scenes": [3]})", R"({"scenes": ["../outside"]})"}) {
        EXPECT_FALSE(BuildSceneList::FromJson(nlohmann::json::parse(bad), &whyNot).has_value()) << bad;
        EXPECT_FALSE(whyNot.empty());
    }
}

TEST(BuildSceneListTest, TheShippedListNamesTheGameScene) {
    const bm::Resources resources(std::filesystem::path(BM_SOURCE_DIR) / "content");
    const BuildSceneList list = BuildSceneList::Load(resources);
    // Any position will do, so reordering the list does not break the test.
    EXPECT_GE(list.IndexOf("scenes/BrackmoorOnline"), 0);
}

}  // namespace
}  // namespace game::testing
