// Entity scenes: a content scene baked into the expected entities (components, buffers,
// templates as prefabs with linked groups, transforms), loading at the system's update,
// unloading, determinism, and faulty content reported with its location and leaving nothing.
#include "engine/content/Baker.h"
#include "engine/content/EntityScenes.h"
#include "engine/content/SceneBakedEntity.h"
#include "engine/core/Log.h"
#include "engine/core/LogCapture.h"
#include "engine/ecs/Transforms.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>

namespace bm {
namespace {

// Loads JSON scenes into a World and checks the entities, states and log lines that result. The
// bakers from RegisterTestBakers turn authoring components into the test components declared here,
// and EntityScenes::Install connects a world to a content library and those bakers. LoadSceneAsync
// only returns a scene entity in the Loading state; the work happens in UpdateInitialization, so
// results are checked after that call. Sound scenes come from the fixtures directory, while faulty
// or special ones are written to a temporary directory by TempContent. Failures are read back
// through LogCapture, which must be alive before the load runs.
enum class TestMap : int32_t { BigCityMap, BeachMap };

// Covers the kinds of field a baker can fill: plain numbers, a scene reference, and entities that
// come from a template or from an object in the scene. No baker sets CharacterGhost, so it shows
// what an untouched entity field holds.
struct TestResources {
    int32_t TickRate;
    float JoinTimeout;
    EntitySceneReference MenuScene;
    Entity PlayerGhost;
    Entity FirstSpawn;
    Entity CharacterGhost;
};
BM_COMPONENT(TestResources, BM_FIELD(TickRate), BM_FIELD(JoinTimeout), BM_FIELD(MenuScene), BM_FIELD(PlayerGhost),
             BM_FIELD(FirstSpawn), BM_FIELD(CharacterGhost));

struct TestGameScene {
    EntitySceneReference Scene;
};
BM_BUFFER(TestGameScene, BM_FIELD(Scene));

// Buffer element, so that one entity can hold a list of prefabs whose length comes from the
// content.
struct TestVisual {
    Entity Value;
};
BM_BUFFER(TestVisual, BM_FIELD(Value));

struct TestSpawnPoint {
    TestMap Map;
};
BM_COMPONENT(TestSpawnPoint, BM_FIELD(Map));

// Target may name an object or a template. Inside a template it can point at another member of the
// same group, which is how the first test checks that copies refer to each other.
struct TestMover {
    float Speed;
    Entity Target;
};
BM_COMPONENT(TestMover, BM_FIELD(Speed), BM_FIELD(Target));

// Adds the three bakers that the tests share. In them, GetEntity without a field name gives the
// entity of the object being baked, while GetEntity with a name follows the reference stored in
// that field. A test that needs a misbehaving or recording baker registers it on top of these.
void RegisterTestBakers(BakerRegistry& bakers) {
    bakers.Register("TestResourcesAuthoring", [](Baker& baker) {
        auto& f = baker.Fields();
        // None asks for no transform, and the first test relies on the entity having no
        // LocalTransform.
        const Entity entity = baker.GetEntity(TransformUsage::None);
        // The braces zero the members, which leaves CharacterGhost equal to Entity::Null.
        TestResources resources{};
        resources.TickRate = f.Int("TickRate", 60);
        resources.JoinTimeout = f.Float("JoinTimeout", 10.0f);
        resources.MenuScene = baker.GetSceneReference("MenuScene");
        resources.PlayerGhost = baker.GetEntity("PlayerGhost", TransformUsage::Dynamic);
        resources.FirstSpawn = baker.GetEntity("FirstSpawn", TransformUsage::None);
        baker.AddComponent(entity, resources);
        // Each list is resolved before its buffer is added, and sceneBuffer is full before the
        // baker is called again, so no buffer handle is used after a later baker call.
        const auto scenes = baker.GetSceneReferences("GameScenes");
        auto sceneBuffer = baker.AddBuffer<TestGameScene>(entity);
        for (const auto& scene : scenes) sceneBuffer.Add(TestGameScene{scene});
        const auto visuals = baker.GetEntities("Visuals", TransformUsage::Dynamic);
        auto visualBuffer = baker.AddBuffer<TestVisual>(entity);
        for (const Entity visual : visuals) visualBuffer.Add(TestVisual{visual});
    });
    bakers.Register("TestSpawnPointAuthoring", [](Baker& baker) {
        // The names stand in the order of TestMap's values, since a number in the content selects
        // by position. An unknown name is reported and gives BigCityMap, and the error then fails
        // the whole load.
        const auto map = baker.Fields().Enum("associatedMap", TestMap::BigCityMap, {"BigCityMap", "BeachMap"});
        baker.AddComponent(baker.GetEntity(TransformUsage::Dynamic), TestSpawnPoint{map});
    });
    bakers.Register("TestMoverAuthoring", [](Baker& baker) {
        const float speed = baker.Fields().Float("Speed", 1.0f);
        const Entity target = baker.GetEntity("Target", TransformUsage::None);
        baker.AddComponent(baker.GetEntity(TransformUsage::Dynamic), TestMover{speed, target});
    });
}

// Gives each test a world connected to the fixture content. Members are destroyed in reverse
// order, so world goes before the library and bakers that were installed into it; keep it declared
// last.
class EntitySceneTest : public testing::Test {
protected:
    // BM_SOURCE_DIR has to be defined by the build. Content is read from the source tree, so the
    // tests do not depend on the working directory.
    EntitySceneTest() : library(std::filesystem::path(BM_SOURCE_DIR) / "engine/content/tests/fixtures"), world("Test") {
        RegisterTestBakers(bakers);
        EntityScenes::Install(world, library, bakers);
    }
    // Queues the load and runs the update that carries it out. It does not check the outcome: a
    // failed load also returns a scene entity.
    Entity LoadNow(World& into, std::string_view name) {
        const Entity scene = EntityScenes::LoadSceneAsync(into, name);
        into.UpdateInitialization();
        return scene;
    }

    ContentLibrary library;
    BakerRegistry bakers;
    World world;
};

// The expected numbers and names mirror the fixture scene scenes/Resources and the templates it
// names, so a change to that content has to be matched here.
TEST_F(EntitySceneTest, ContentSceneBakesIntoTheExpectedEntities) {
    // Taken before the request, so the scene entity itself is not included and must be gone again
    // after the unload.
    const int before = world.EntityCount();
    const Entity scene = EntityScenes::LoadSceneAsync(world, "scenes/Resources");
    EXPECT_FALSE(EntityScenes::IsSceneLoaded(world, scene));  // asynchronous to the caller
    EXPECT_EQ(EntityScenes::GetState(world, scene), EntitySceneState::Loading);
    world.UpdateInitialization();
    ASSERT_TRUE(EntityScenes::IsSceneLoaded(world, scene));

    const TestResources& resources = world.GetSingleton<TestResources>();
    const Entity resourcesEntity = world.GetSingletonEntity<TestResources>();
    EXPECT_EQ(resources.TickRate, 30);
    EXPECT_EQ(resources.JoinTimeout, 12.5f);
    EXPECT_EQ(resources.MenuScene.Name.View(), "scenes/Menu");
    EXPECT_EQ(resources.CharacterGhost, Entity::Null);
    EXPECT_FALSE(world.HasComponent<LocalTransform>(resourcesEntity));  // asked for no transform
    EXPECT_EQ(world.GetName(resourcesEntity), "Resources");

    auto scenes = world.GetBuffer<TestGameScene>(resourcesEntity);
    ASSERT_EQ(scenes.Length(), 2);
    EXPECT_EQ(scenes[0].Scene.Name.View(), "scenes/MapA");
    EXPECT_EQ(scenes[1].Scene.Name.View(), "scenes/MapB");

    // Templates: one prefab per template file, however often it is named, with its linked group.
    const Entity player = resources.PlayerGhost;
    auto visuals = world.GetBuffer<TestVisual>(resourcesEntity);
    ASSERT_EQ(visuals.Length(), 2);
    // PlayerGhost and the first entry of Visuals name the same template and must share one prefab.
    EXPECT_EQ(visuals[0].Value, player);
    const Entity crate = visuals[1].Value;
    for (const Entity prefab : {player, crate}) {
        EXPECT_TRUE(world.HasComponent<Prefab>(prefab));
        EXPECT_TRUE(world.HasComponent<LocalTransform>(prefab));
    }
    EXPECT_EQ(world.GetComponent<LocalTransform>(crate).Scale, 2.0f);
    auto group = world.GetBuffer<LinkedEntityGroup>(player);
    // The group lists its own root first and then the descendants, so a player with one camera
    // gives 2.
    ASSERT_EQ(group.Length(), 2);
    EXPECT_EQ(group[0].Value, player);
    const Entity camera = group[1].Value;
    EXPECT_TRUE(world.HasComponent<Prefab>(camera));
    EXPECT_EQ(world.GetComponent<Parent>(camera).Value, player);
    // The two movers point at each other across the group. This sets up the check on the
    // instantiated copy below.
    EXPECT_EQ(world.GetComponent<TestMover>(camera).Target, player);
    EXPECT_EQ(world.GetComponent<TestMover>(player).Target, camera);
    EXPECT_EQ(world.GetComponent<TestMover>(player).Speed, 4.0f);

    // Instantiating the root copies its whole linked group and redirects references inside it. The
    // copy's Target is therefore a new camera, not the prefab's, and that camera's Parent is the
    // copy. Prefab is dropped, so the copy is an ordinary entity.
    const Entity copy = world.Instantiate(player);
    EXPECT_FALSE(world.HasComponent<Prefab>(copy));
    const Entity copiedCamera = world.GetComponent<TestMover>(copy).Target;
    EXPECT_NE(copiedCamera, camera);
    EXPECT_EQ(world.GetComponent<Parent>(copiedCamera).Value, copy);

    // Spawn points: world poses through non-moving ancestors; the inactive one is Disabled.
    std::vector<std::pair<TestMap, glm::vec3>> points;
    // The checks below index into points, so they rely on entities being visited in a stable
    // order.
    world.ForEach([&](Entity, const TestSpawnPoint& point, const LocalToWorld& pose) {
        points.emplace_back(point.Map, pose.Position());
    });
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].first, TestMap::BeachMap);
    EXPECT_EQ(points[1].first, TestMap::BigCityMap);
    // Poses are composed through the ancestors in float arithmetic, hence a tolerance and not
    // exact equality.
    EXPECT_NEAR(points[0].second.x, 11.0f, 1e-4f);
    EXPECT_NEAR(points[0].second.y, 5.0f, 1e-4f);
    EXPECT_NEAR(points[0].second.z, 0.0f, 1e-4f);
    EXPECT_NEAR(points[1].second.z, -2.0f, 1e-4f);
    EXPECT_EQ(resources.FirstSpawn, world.Query<const TestSpawnPoint>().ToEntityArray()[0]);
    // Its ancestors do not move, so the world pose is baked in and no Parent link is kept.
    EXPECT_FALSE(world.HasComponent<Parent>(resources.FirstSpawn));

    EntityScenes::UnloadScene(world, scene);
    EXPECT_EQ(world.EntityCount(), before + 2);  // the instantiated player and camera stay: not the scene's
    EXPECT_FALSE(world.Exists(scene));
    EXPECT_FALSE(world.Exists(player));
}

// Bakes one scene into two worlds that share a library and bakers, and expects the same entities
// in the same order.
TEST_F(EntitySceneTest, LoadingIsDeterministicAcrossWorlds) {
    // Declared after the fixture's members exist, so it is destroyed before the library and bakers
    // it uses.
    World other("Other");
    EntityScenes::Install(other, library, bakers);
    const Entity a = LoadNow(world, "scenes/Resources");
    const Entity b = LoadNow(other, "scenes/Resources");
    auto made = world.GetBuffer<SceneBakedEntity>(a);
    auto otherMade = other.GetBuffer<SceneBakedEntity>(b);
    ASSERT_EQ(made.Length(), otherMade.Length());
    for (int i = 0; i < made.Length(); ++i) {
        // Dumps are compared index by index, so a different baking order fails even if the two
        // sets of entities match.
        EXPECT_EQ(world.Dump(made[i].Value), other.Dump(otherMade[i].Value)) << i;
    }
}

// Unloads between the request and the update. The update must then bake nothing, and the count
// also proves that the scene entity is gone.
TEST_F(EntitySceneTest, UnloadingAQueuedLoadDropsIt) {
    const int before = world.EntityCount();
    const Entity scene = EntityScenes::LoadSceneAsync(world, "scenes/Resources");
    EntityScenes::UnloadScene(world, scene);
    world.UpdateInitialization();
    EXPECT_EQ(world.EntityCount(), before);
}

// Uses a plain TEST because the fixture would install content. The request still returns an
// entity, and the failure shows in its state and in the log after the update.
TEST(EntitySceneContentMissing, AWorldWithoutContentFailsClearly) {
    World world("Bare");
    LogCapture capture;
    const Entity scene = EntityScenes::LoadSceneAsync(world, "scenes/Resources");
    world.UpdateInitialization();
    EXPECT_EQ(EntityScenes::GetState(world, scene), EntitySceneState::Failed);
    EXPECT_TRUE(capture.Contains("world 'Bare' has no content to load entity scenes from"));
}

// A content directory on disk that lives as long as the object. The random name keeps test
// processes running side by side out of each other's files. Only scenes and templates are created,
// so names passed to Write have to start with one of those two.
class TempContent {
public:
    TempContent() {
        std::random_device rd;
        root_ = std::filesystem::temp_directory_path() / ("bm-content-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(root_ / "scenes");
        std::filesystem::create_directories(root_ / "templates");
    }
    ~TempContent() {
        // With an error code, a failed removal is ignored. The throwing overload would end the
        // program if its exception left the destructor.
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    // The temporary stream is closed at the end of the statement, so the text is on disk before a
    // load reads it. Opening truncates, which lets one name be written again with new text.
    void Write(const std::string& name, const std::string& text) const { std::ofstream(root_ / (name + ".json")) << text; }
    const std::filesystem::path& Root() const { return root_; }

private:
    std::filesystem::path root_;
};

// One broken scene and the log line it must produce. The label only serves to identify the case
// when a check fails.
struct FaultCase {
    const char* label;
    const char* scene;
    const char* error;  // the first error, in full
};

// Runs the faults one after another through the same world, library and bakers, so it also shows
// that a failed load does not spoil the next one.
TEST(EntitySceneFaults, AreReportedWithTheirLocationAndLeaveNothingBehind) {
    const FaultCase cases[] = {
        {"unknown authoring type", R"({"objects": [{"name": "Root", "children": [{"name": "Spawns", "children": [
            {"name": "Point2", "components": [{"type": "SpawnPiontAuthoring"}]}]}]}]})",
         "scenes/Bad.json: object 'Root/Spawns/Point2', field 'components[0].type': no baker for authoring type "
         "'SpawnPiontAuthoring'"},
        {"bad enum", R"({"objects": [{"name": "P", "components": [{"type": "TestSpawnPointAuthoring", "associatedMap": "Mars"}]}]})",
         "scenes/Bad.json: object 'P', field 'components[0].associatedMap': expected one of BigCityMap, BeachMap, found \"Mars\""},
        {"dangling object", R"({"objects": [{"name": "M", "components": [{"type": "TestMoverAuthoring", "Target": {"object": "M/Gone"}}]}]})",
         "scenes/Bad.json: object 'M', field 'components[0].Target': no object 'M/Gone' in this file"},
        {"scene as entity", R"({"objects": [{"name": "M", "components": [{"type": "TestMoverAuthoring", "Target": {"scene": "scenes/X"}}]}]})",
         "scenes/Bad.json: object 'M', field 'components[0].Target': a scene reference does not name an entity; expected "
         "{\"object\": ...} or {\"template\": ...}"},
        {"missing template", R"({"objects": [{"name": "M", "components": [{"type": "TestMoverAuthoring", "Target": {"template": "templates/None"}}]}]})",
         "templates/None.json: no such content file under "},
        {"faulty template", R"({"objects": [{"name": "M", "components": [{"type": "TestMoverAuthoring", "Target": {"template": "templates/Broken"}}]}]})",
         "templates/Broken.json: object 'B', field 'components[0].Speed': expected a number within float range, found \"x\""},
        {"two templates in one file", R"({"objects": [{"name": "M", "components": [{"type": "TestMoverAuthoring", "Target": {"template": "templates/Two"}}]}]})",
         "templates/Two.json: field 'objects': a template file holds exactly one root object"},
        {"invalid json", "{\"objects\": [\n", "scenes/Bad.json: not valid JSON at line 2"},
        {"baker adds a component twice", R"({"objects": [{"name": "D", "components": [{"type": "TestDoubleAuthoring"}]}]})",
         "scenes/Bad.json: object 'D', field 'components[0].type': AddComponent: the entity already has TestSpawnPoint"},
        {"baker writes outside the scene", R"({"objects": [{"name": "O", "components": [{"type": "TestOutsideAuthoring"}]}]})",
         "scenes/Bad.json: object 'O', field 'components[0].type': AddComponent on an entity that is not part of the "
         "scene being baked"},
    };
    // Declared first so that the directory is removed last, after the library and world that use
    // it.
    TempContent content;
    content.Write("templates/Broken", R"({"objects": [{"name": "B", "components": [{"type": "TestMoverAuthoring", "Speed": "x"}]}]})");
    content.Write("templates/Two", R"({"objects": [{"name": "A"}, {"name": "B"}]})");
    ContentLibrary library(content.Root());
    BakerRegistry bakers;
    RegisterTestBakers(bakers);
    bakers.Register("TestDoubleAuthoring", [](Baker& baker) {
        // The first call succeeds; the second meets the component already there and is the one
        // reported.
        baker.AddComponent(baker.GetEntity(), TestSpawnPoint{});
        baker.AddComponent(baker.GetEntity(), TestSpawnPoint{});
    });
    World world("Faults");
    // Belongs to the world but to no scene. It must exist before the baker below is registered,
    // because the lambda captures it by value.
    const Entity outsider = world.CreateEntity();
    bakers.Register("TestOutsideAuthoring", [outsider](Baker& baker) { baker.AddComponent(outsider, TestSpawnPoint{}); });
    EntityScenes::Install(world, library, bakers);
    for (const auto& c : cases) {
        // Every case overwrites the same file, so the load has to read it afresh to report the new
        // fault.
        content.Write("scenes/Bad", c.scene);
        // A new capture per case, so lines[0] is the first message of this load and not one left
        // from an earlier case.
        LogCapture capture;
        const int before = world.EntityCount();
        const Entity scene = EntityScenes::LoadSceneAsync(world, "scenes/Bad");
        world.UpdateInitialization();
        EXPECT_EQ(EntityScenes::GetState(world, scene), EntitySceneState::Failed) << c.label;
        EXPECT_FALSE(EntityScenes::IsSceneLoaded(world, scene)) << c.label;
        const auto lines = capture.Lines();
        ASSERT_FALSE(lines.empty()) << c.label;
        EXPECT_EQ(lines[0].level, LogLevel::Error);
        // rfind from position 0 can only match at the start, so this is a prefix test. The missing
        // template case needs that: its expected text stops at "under ", where the temporary path
        // would follow.
        EXPECT_EQ(lines[0].text.rfind(std::string("[Content] ") + c.error, 0), 0u) << c.label << ": " << lines[0].text;
        EXPECT_TRUE(capture.Contains("Entity scene 'scenes/Bad' was not loaded into world 'Faults'")) << c.label;
        EXPECT_EQ(world.EntityCount(), before + 1) << c.label;  // only the scene entity, which says Failed
        // A failed load keeps its scene entity to carry the state; this removes it before the next
        // case.
        EntityScenes::UnloadScene(world, scene);
    }
}

// Lets a baker look at the authoring data behind a reference rather than at a baked entity. It
// covers an object in the same scene, the root of a template, and a null reference.
TEST(EntitySceneReferencedObjects, ABakerSeesWhatAReferencedObjectOrTemplateIsMadeOf) {
    TempContent content;
    content.Write("templates/Lamp", R"({"objects": [{"name": "Lamp", "components": [{"type": "TestSpawnPointAuthoring"}]}]})");
    content.Write("scenes/Street", R"({"objects": [
        {"name": "Post", "components": [{"type": "TestSpawnPointAuthoring"}]},
        {"name": "ByObject", "components": [{"type": "TestLookAuthoring", "Ref": {"object": "Post"}}]},
        {"name": "ByTemplate", "components": [{"type": "TestLookAuthoring", "Ref": {"template": "templates/Lamp"}}]},
        {"name": "Unset", "components": [{"type": "TestLookAuthoring", "Ref": null}]}]})");
    ContentLibrary library(content.Root());
    BakerRegistry bakers;
    RegisterTestBakers(bakers);
    std::map<std::string, std::string> seen;  // referring object → referenced object's path and first component
    // The lambda keeps a reference to seen, so loads that use this baker must finish while seen is
    // in scope.
    bakers.Register("TestLookAuthoring", [&seen](Baker& baker) {
        const ContentObject* object = baker.GetReferencedObject("Ref");
        // Keyed by the referring object's name, so those names must differ within the scene. A
        // null reference gives a null pointer, which has to be tested before path is read; at(0)
        // would throw for an object without components.
        seen[baker.Object().name] = object == nullptr ? "none" : object->path + " " + object->components.at(0).type;
    });
    World world("Street");
    EntityScenes::Install(world, library, bakers);
    const Entity scene = EntityScenes::LoadSceneAsync(world, "scenes/Street");
    world.UpdateInitialization();
    ASSERT_TRUE(EntityScenes::IsSceneLoaded(world, scene));
    // A template's object path starts at its own root, so it is "Lamp" and not a path below
    // ByTemplate.
    EXPECT_EQ(seen, (std::map<std::string, std::string>{{"ByObject", "Post TestSpawnPointAuthoring"},
                                                        {"ByTemplate", "Lamp TestSpawnPointAuthoring"},
                                                        {"Unset", "none"}}));
}

}  // namespace
}  // namespace bm
