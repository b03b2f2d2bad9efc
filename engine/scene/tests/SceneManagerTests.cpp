// Scene objects and scenes: callback order, single and additive loads, survivors, deferred
// destruction, activation, lookups, fields from content and faulty scene files.
#include "engine/core/LogCapture.h"
#include "engine/scene/SceneManager.h"

#include "engine/core/Log.h"
#include "engine/scene/tests/SceneTestSupport.h"

#include <gtest/gtest.h>

namespace bm {
namespace {

using testing_support::Journal;
using testing_support::Recorder;
using testing_support::TempContent;

// SceneManager is driven here through scenes written as JSON or built by hand, and the outcome is
// read from its lookups and from the Journal, where Recorder notes its callbacks. The fixture
// registers Recorder, Counter and Destroyer under the type names that the JSON uses. Load queues a
// scene and processes the queue at once, while Frame runs a whole frame. The Journal is shared
// between tests, so the fixture clears it, and tests clear it again once their set-up has added
// entries.
class Counter : public Behaviour {
public:
    int updates = 0;
    int speed = 0;

protected:
    // A missing speed reads as 1, while a value of the wrong type makes the whole load fail, which
    // the faulty scene test relies on.
    void ReadFields(SceneFields& fields) override { speed = fields.Int("speed", 1); }
    void Update() override { ++updates; }
};

// Destroys the object named in its field during its first update.
class Destroyer : public Behaviour {
public:
    SceneObject* victim = nullptr;

protected:
    void ReadFields(SceneFields& fields) override { victim = fields.Object("victim"); }
    void Update() override {
        if (victim) Scenes().Destroy(*victim);
        // The victim is gone once the step ends, so a pointer kept until the next Update would
        // dangle.
        victim = nullptr;
    }
};

class SceneManagerTest : public testing::Test {
protected:
    SceneManagerTest() : library(content.Root()) {
        registry.Register<Recorder>("Recorder");
        registry.Register<Counter>("Counter");
        registry.Register<Destroyer>("Destroyer");
        scenes = std::make_unique<SceneManager>(library, registry);
        Journal().clear();
    }
    // Scene operations come first, so a scene queued before the call wakes, starts and updates
    // within this one frame.
    void Frame() {
        scenes->ProcessSceneOperations();
        scenes->Update();
        scenes->LateUpdate();
    }
    // No update step runs here: after a load the behaviours are awake and enabled but not yet
    // started.
    std::shared_ptr<SceneLoadOperation> Load(const std::string& name, LoadSceneMode mode = LoadSceneMode::Single) {
        auto operation = scenes->LoadSceneAsync(name, mode);
        scenes->ProcessSceneOperations();
        return operation;
    }
    // A scene of one object per name, each with a Recorder.
    void WriteScene(const std::string& name, std::initializer_list<const char*> objects) {
        std::string text = R"({"objects": [)";
        bool first = true;
        for (const char* object : objects) {
            // A comma goes before each object except the first, since JSON allows none after the
            // last. Names are inserted unescaped, so they must not contain quotes or backslashes.
            text += std::string(first ? "" : ",") + R"({"name": ")" + object + R"(", "components": [{"type": "Recorder"}]})";
            first = false;
        }
        content.Write(name, text + "]}");
    }

    // Declared before the library, which is built from this object's root folder.
    TempContent content;
    ContentLibrary library;
    BehaviourRegistry registry;
    // Declared last and so destroyed first, while the library and registry it was given still
    // exist. The pointer lets the constructor register the behaviour types before the manager is
    // made.
    std::unique_ptr<SceneManager> scenes;
};

TEST_F(SceneManagerTest, CallbacksRunInLifecycleOrder) {
    content.Write("scenes/Menu", R"({"objects": [
        {"name": "A", "components": [{"type": "Recorder"}],
         "children": [{"name": "B", "components": [{"type": "Recorder"}]}]}]})");
    // The call only queues the load; the operation stays at progress 0 until the queue is
    // processed in Frame.
    auto operation = scenes->LoadSceneAsync("scenes/Menu");
    EXPECT_FALSE(operation->IsDone());
    EXPECT_EQ(operation->Progress(), 0.0f);
    Frame();
    // The second frame shows that Start runs once while Update and LateUpdate repeat.
    Frame();
    const std::vector<std::string> twoFrames = {
        "A.Awake", "A.OnEnable", "B.Awake", "B.OnEnable",  // every object exists before any wakes
        "A.Start", "B.Start", "A.Update", "B.Update", "A.LateUpdate", "B.LateUpdate",
        "A.Update", "B.Update", "A.LateUpdate", "B.LateUpdate"};
    EXPECT_EQ(Journal(), twoFrames);
    EXPECT_TRUE(operation->IsDone());
    EXPECT_TRUE(operation->Succeeded());
    EXPECT_EQ(operation->Progress(), 1.0f);

    Journal().clear();
    scenes->UnloadSceneAsync("scenes/Menu");
    Frame();
    // The whole tree is disabled before the first OnDestroy, with parents ahead of their children
    // in both passes.
    EXPECT_EQ(Journal(), (std::vector<std::string>{"A.OnDisable", "B.OnDisable", "A.OnDestroy", "B.OnDestroy"}));
    EXPECT_EQ(scenes->ActiveSceneName(), "");
}

TEST_F(SceneManagerTest, BehaviourAddedAtRunTimeStartsBeforeItsFirstUpdate) {
    Scene& scene = scenes->CreateScene("Runtime");
    SceneObject& object = scenes->CreateObject("Made", nullptr);
    EXPECT_EQ(object.GetScene(), &scene);
    object.AddBehaviour<Recorder>();
    // The object already belongs to an open scene, so it wakes inside AddBehaviour; Start waits
    // for the frame.
    EXPECT_EQ(Journal(), (std::vector<std::string>{"Made.Awake", "Made.OnEnable"}));
    Frame();
    EXPECT_EQ(Journal(), (std::vector<std::string>{"Made.Awake", "Made.OnEnable", "Made.Start", "Made.Update",
                                                   "Made.LateUpdate"}));
}

TEST_F(SceneManagerTest, SingleLoadReplacesScenesButKeepsSurvivors) {
    WriteScene("scenes/A", {"A1"});
    WriteScene("scenes/B", {"B1"});
    WriteScene("scenes/C", {"C1"});
    Load("scenes/A");
    Load("scenes/B", LoadSceneMode::Additive);
    EXPECT_EQ(scenes->Scenes().size(), 2u);
    EXPECT_EQ(scenes->ActiveSceneName(), "scenes/A");  // additive leaves the active scene

    SceneObject* survivor = scenes->FindObject("B1");
    ASSERT_NE(survivor, nullptr);
    // This moves B1 out of scenes/B into the survivor scene, so closing scenes/B no longer touches
    // it.
    scenes->DontDestroyOnLoad(*survivor);
    EXPECT_EQ(survivor->GetScene(), &scenes->SurvivorScene());

    Journal().clear();
    Load("scenes/C");
    // The old scene is torn down before the new one wakes. B1 adds no entry, although the scene it
    // was loaded with closes too.
    EXPECT_EQ(Journal(), (std::vector<std::string>{"A1.OnDisable", "A1.OnDestroy", "C1.Awake", "C1.OnEnable"}));
    ASSERT_EQ(scenes->Scenes().size(), 1u);
    EXPECT_EQ(scenes->ActiveSceneName(), "scenes/C");
    EXPECT_EQ(scenes->FindObject("B1"), survivor);
    Journal().clear();
    Frame();
    // B1 woke during its load but no update has run since, so its Start is still due here.
    // Survivors take their turn after the objects of the open scene.
    EXPECT_EQ(Journal(), (std::vector<std::string>{"C1.Start", "B1.Start", "C1.Update", "B1.Update", "C1.LateUpdate",
                                                   "B1.LateUpdate"}));
}

TEST_F(SceneManagerTest, FaultySceneChangesNothingAndNamesFileObjectAndField) {
    WriteScene("scenes/Good", {"G"});
    Load("scenes/Good");
    // The fault sits three levels deep, so the error has to carry the full object path and the
    // index of the component.
    content.Write("scenes/Bad", R"({"objects": [{"name": "Root", "children": [
        {"name": "Spawns", "children": [{"name": "Point2", "components": [{"type": "Counter", "speed": "fast"}]}]}]}]})");
    LogCapture capture;
    Journal().clear();
    auto operation = Load("scenes/Bad");
    ASSERT_TRUE(operation->IsDone());
    EXPECT_FALSE(operation->Succeeded());
    EXPECT_EQ(operation->Error(),
              "scenes/Bad.json: object 'Root/Spawns/Point2', field 'components[0].speed': expected a whole number, "
              "found \"fast\"");
    EXPECT_TRUE(capture.Contains("[Scene] scenes/Bad.json: object 'Root/Spawns/Point2'"));
    EXPECT_TRUE(Journal().empty());  // the open scene was not closed
    EXPECT_EQ(scenes->ActiveSceneName(), "scenes/Good");

    // These messages are matched as substrings. The second name would lead out of the content
    // folder and is refused as a name.
    const std::pair<const char*, const char*> failures[] = {
        {"scenes/Missing", "scenes/Missing.json: no such content file"},
        {"../outside", "not a valid content name"},
    };
    content.Write("scenes/Unknown", R"({"objects": [{"name": "R", "components": [{"type": "Nope"}]}]})");
    for (const auto& [name, message] : failures) {
        auto failed = Load(name);
        EXPECT_FALSE(failed->Succeeded());
        EXPECT_NE(failed->Error().find(message), std::string::npos) << failed->Error();
    }
    auto unknown = Load("scenes/Unknown");
    EXPECT_EQ(unknown->Error(), "scenes/Unknown.json: object 'R', field 'components[0].type': unknown behaviour type 'Nope'");
    // Four single loads have failed by now, and the scene opened at the start is still the only
    // one.
    EXPECT_EQ(scenes->Scenes().size(), 1u);
}

TEST_F(SceneManagerTest, FieldsAndObjectReferencesComeFromContent) {
    // Root's field refers to an object that comes later in the file, so resolving it must not
    // depend on file order. The reference is a path from the top of the file.
    content.Write("scenes/Fields", R"({"objects": [
        {"name": "Root", "components": [{"type": "Recorder", "label": "root", "target": {"object": "Root/Child"}}],
         "children": [{"name": "Child", "transform": {"position": [1, 0, 0], "scale": 2},
                       "components": [{"type": "Counter", "speed": 5}]}]}]})");
    ASSERT_TRUE(Load("scenes/Fields")->Succeeded());
    auto* recorder = scenes->FindBehaviour<Recorder>();
    ASSERT_NE(recorder, nullptr);
    EXPECT_EQ(recorder->label, "root");
    EXPECT_EQ(recorder->TypeName(), "Recorder");
    ASSERT_NE(recorder->target, nullptr);
    EXPECT_EQ(recorder->target->Path(), "Root/Child");
    EXPECT_EQ(recorder->target->GetBehaviour<Counter>()->speed, 5);
    // One number in the content stands for a uniform scale: 2 becomes (2, 2, 2).
    EXPECT_EQ(recorder->target->LocalScale(), float3(2.0f));

    content.Write("scenes/Dangling", R"({"objects": [
        {"name": "Root", "components": [{"type": "Recorder", "target": {"object": "Root/Gone"}}]}]})");
    EXPECT_EQ(Load("scenes/Dangling")->Error(),
              "scenes/Dangling.json: object 'Root', field 'components[0].target': no object 'Root/Gone' in this file");
}

TEST_F(SceneManagerTest, DestroyIsDeferredToTheEndOfTheStep) {
    content.Write("scenes/D", R"({"objects": [
        {"name": "Killer", "components": [{"type": "Destroyer", "victim": {"object": "Victim"}}]},
        {"name": "Victim", "components": [{"type": "Recorder"}], "children": [{"name": "Kid", "components": [{"type": "Recorder"}]}]}]})");
    Load("scenes/D");
    Journal().clear();
    // Only Update is called, so the destruction seen below belongs to the end of that step and
    // needs neither LateUpdate nor the next frame.
    scenes->Update();
    // Marked objects get no further updates; they go with their children once the step ends.
    EXPECT_EQ(Journal(), (std::vector<std::string>{"Victim.Start", "Kid.Start", "Victim.OnDisable",
                                                   "Kid.OnDisable", "Victim.OnDestroy", "Kid.OnDestroy"}));
    EXPECT_EQ(scenes->FindObject("Victim", true), nullptr);
    // The file has two roots; only Killer is left. Kid was a child and never counted as a root.
    EXPECT_EQ(scenes->FindObject("Killer")->GetScene()->RootCount(), 1u);
}

TEST_F(SceneManagerTest, ActivationWakesLateAndSwitchesCallbacks) {
    content.Write("scenes/Act", R"({"objects": [
        {"name": "Off", "active": false, "components": [{"type": "Recorder"}]}]})");
    Load("scenes/Act");
    Frame();
    EXPECT_TRUE(Journal().empty());  // an inactive object neither wakes nor starts
    // Lookups skip inactive objects unless the second argument asks for them.
    EXPECT_EQ(scenes->FindObject("Off"), nullptr);
    SceneObject* off = scenes->FindObject("Off", true);
    ASSERT_NE(off, nullptr);

    off->SetActive(true);
    Frame();
    // Switching off and on between frames gives OnDisable and OnEnable at once, with no second
    // Awake or Start.
    off->SetActive(false);
    off->SetActive(true);
    auto* recorder = off->GetBehaviour<Recorder>();
    // Disabling the behaviour alone also gives OnDisable, and the frame after it adds nothing,
    // although the object itself is still active.
    recorder->SetEnabled(false);
    Frame();
    EXPECT_EQ(Journal(), (std::vector<std::string>{"Off.Awake", "Off.OnEnable", "Off.Start", "Off.Update",
                                                   "Off.LateUpdate", "Off.OnDisable", "Off.OnEnable", "Off.OnDisable"}));
}

TEST_F(SceneManagerTest, FindsObjectsByNameAndPathAndBehavioursByType) {
    content.Write("scenes/Find", R"({"objects": [
        {"name": "Root", "components": [{"type": "Counter"}],
         "children": [{"name": "Spawns", "children": [{"name": "Point2", "components": [{"type": "Counter"}]}]},
                      {"name": "Hidden", "active": false, "components": [{"type": "Counter"}]}]}]})");
    Load("scenes/Find");
    EXPECT_EQ(scenes->FindObject("Point2")->Path(), "Root/Spawns/Point2");
    EXPECT_EQ(scenes->FindObject("Root/Spawns/Point2"), scenes->FindObject("Point2"));
    EXPECT_EQ(scenes->FindObject("Root/Spawns/Nope"), nullptr);
    // Root and Point2 carry active Counters; the one on Hidden is counted only when inactive
    // objects are included, which makes three.
    EXPECT_EQ(scenes->FindBehaviours<Counter>().size(), 2u);
    EXPECT_EQ(scenes->FindBehaviours<Counter>(true).size(), 3u);
    EXPECT_EQ(scenes->FindBehaviour<Recorder>(), nullptr);
    // Both searches reach Root's own Counter before those of its descendants.
    EXPECT_EQ(scenes->FindObject("Root")->GetBehaviourInChildren<Counter>(), scenes->FindBehaviour<Counter>());
}

TEST_F(SceneManagerTest, InstantiateBuildsATemplateUnderAParent) {
    content.Write("templates/Tag", R"({"objects": [{"name": "Tag", "components": [{"type": "Recorder", "target": {"object": "Tag/Label"}}],
                                        "children": [{"name": "Label"}]}]})");
    content.Write("scenes/Pool", R"({"objects": [{"name": "Pool"}]})");
    Load("scenes/Pool");
    ContentDiagnostics diagnostics;
    nlohmann::json fieldsJson = {{"prefab", {{"template", "templates/Tag"}}}};
    // The template is read through SceneFields, the way a behaviour reads it in ReadFields, so no
    // extra behaviour type is needed for the test.
    SceneFields fields(fieldsJson, ContentLocation{"scenes/Pool.json", "Pool", "components[0]"}, diagnostics, nullptr, library);
    const SceneTemplate tagTemplate = fields.Template("prefab");
    // A template that could not be read converts to false, and the diagnostics then say why.
    ASSERT_TRUE(tagTemplate) << diagnostics.Summary();
    SceneObject* pool = scenes->FindObject("Pool");
    SceneObject* first = scenes->Instantiate(tagTemplate, pool);
    SceneObject* second = scenes->Instantiate(tagTemplate, pool);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(pool->ChildCount(), 2u);
    // References inside a copy point at that copy's own objects.
    EXPECT_EQ(first->GetBehaviour<Recorder>()->target, first->FindChild("Label"));
    EXPECT_EQ(second->GetBehaviour<Recorder>()->target, second->FindChild("Label"));
    // Each copy wakes inside Instantiate because Pool is active in an open scene. Label has no
    // behaviour and adds nothing, and with no frame run there is no Start.
    EXPECT_EQ(Journal(), (std::vector<std::string>{"Tag.Awake", "Tag.OnEnable", "Tag.Awake", "Tag.OnEnable"}));
}

TEST_F(SceneManagerTest, ReparentingRefusesCyclesAndFollowsActivity) {
    Scene& scene = scenes->CreateScene("S");
    SceneObject& parent = scenes->CreateObject("Parent");
    SceneObject& child = scenes->CreateObject("Child", &parent);
    SceneObject& other = scenes->CreateObject("Other");
    other.AddBehaviour<Recorder>();
    LogCapture capture;
    // Parent is an ancestor of Child, so the move is refused before anything is detached.
    EXPECT_FALSE(parent.SetParent(&child));
    EXPECT_TRUE(capture.Contains("own descendant"));
    // Other is still a root at this point, so switching Parent off does not affect it.
    parent.SetActive(false);
    Journal().clear();
    // Other's own flag stays on, but its new parent is inactive: it was active before the move and
    // is not after it, which gives one OnDisable.
    EXPECT_TRUE(other.SetParent(&parent));
    EXPECT_EQ(Journal(), (std::vector<std::string>{"Other.OnDisable"}));
    // Parent and Other were both roots; Other has now left the root list.
    EXPECT_EQ(scene.RootCount(), 1u);
    EXPECT_EQ(other.Path(), "Parent/Other");
    // With no parent given, Other becomes a root of the scene it is already in. It is active again
    // and gets OnEnable, not a second Awake.
    EXPECT_TRUE(other.SetParent(nullptr));
    EXPECT_EQ(scene.RootCount(), 2u);
    EXPECT_EQ(Journal().back(), "Other.OnEnable");
}

TEST_F(SceneManagerTest, WorldTransformFollowsTheHierarchy) {
    scenes->CreateScene("S");
    SceneObject& parent = scenes->CreateObject("Parent");
    parent.SetLocalPosition(float3(10, 0, 0));
    parent.SetLocalRotation(quaternion::RotateY(math::HALF_PI));
    parent.SetLocalScale(float3(2));
    SceneObject& child = scenes->CreateObject("Child", &parent);
    child.SetLocalPosition(float3(0, 0, 1));
    // Scale applies first, then rotation, then translation: (0,0,1) becomes (0,0,2), then (2,0,0),
    // then (12,0,0). The tolerance absorbs the rounding of the quarter turn.
    const float3 world = child.WorldPosition();
    EXPECT_NEAR(world.x, 12.0f, 1e-5f);  // +Z turned a quarter about +Y is +X, scaled by 2
    EXPECT_NEAR(world.y, 0.0f, 1e-5f);
    EXPECT_NEAR(world.z, 0.0f, 1e-5f);
}

TEST_F(SceneManagerTest, LoadsQueuedByCallbacksWaitForTheNextFrame) {
    WriteScene("scenes/A", {"A1"});
    auto first = scenes->LoadSceneAsync("scenes/A");
    // The first load replaces the open scenes and this one adds to them, so the same content ends
    // up open twice.
    auto second = scenes->LoadSceneAsync("scenes/A", LoadSceneMode::Additive);
    int loadedEvents = 0;
    scenes->SceneLoaded().Subscribe([&](Scene& scene, LoadSceneMode) {
        ++loadedEvents;
        // Only the first event queues another load; without the check each loaded scene would
        // queue one more.
        if (loadedEvents == 1) scenes->LoadSceneAsync(scene.Name(), LoadSceneMode::Additive);
    });
    scenes->ProcessSceneOperations();
    EXPECT_TRUE(first->IsDone() && second->IsDone());
    EXPECT_NE(first->SceneHandle(), second->SceneHandle());  // one content name, two open scenes
    // Three loads have been queued by now, but the one from the callback is left for the next
    // call, which brings the count to three.
    EXPECT_EQ(scenes->Scenes().size(), 2u);
    EXPECT_EQ(loadedEvents, 2);
    scenes->ProcessSceneOperations();
    EXPECT_EQ(scenes->Scenes().size(), 3u);
    // The additive loads leave the first scene active. It is looked up by handle because all three
    // scenes share one name.
    EXPECT_EQ(scenes->FindScene(first->SceneHandle()), scenes->ActiveScene());
    // Even for a name that is not open, the request is queued and stays pending until the next
    // processing.
    EXPECT_FALSE(scenes->UnloadSceneAsync("scenes/Nope")->IsDone());
}

}  // namespace
}  // namespace bm
