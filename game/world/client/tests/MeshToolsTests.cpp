// The mesh tools: bounds baked from a primitive part, decorations baked from a template and
// copied into the client world once it exists, and the grid spawner's places and colours.
#include "engine/content/BakerRegistry.h"
#include "engine/content/ContentLibrary.h"
#include "engine/content/EntityScenes.h"
#include "engine/core/LogCapture.h"
#include "engine/ecs/BuiltinComponents.h"
#include "engine/ecs/SystemBase.h"
#include "engine/ecs/Transforms.h"
#include "engine/ecs/World.h"
#include "game/common/ClientWorldProvider.h"
#include "game/world/BoundingBox.h"
#include "game/world/MeshInstanceAuthoring.h"
#include "game/world/MeshInstanceData.h"
#include "game/world/PrimitiveMesh.h"
#include "game/world/TransformMeshBoundsAuthoring.h"
#include "game/world/client/AddComponentsExample.h"
#include "game/world/client/MeshInstanceSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace game {
namespace {

// Stands in for world management in the default world.
class FakeWorldManagement : public bm::SystemBase, public ClientWorldProvider {
public:
    void OnUpdate() override {}
    // Returns null until a test sets client, which is how a client world that does not exist yet
    // looks to the code that asks for it.
    bm::World* ProvidedClientWorld() const override { return client; }
    bm::World* client = nullptr;
};

class MeshToolsTest : public testing::Test {
protected:
    MeshToolsTest() {
        std::filesystem::create_directories(root_ / "scenes");
        std::filesystem::create_directories(root_ / "templates");
        // The bakers are registered under the type names that the JSON below uses in its "type"
        // fields; a component is baked through the entry of its name.
        bakers_.Register(PrimitiveMeshAuthoring::kTypeName, &PrimitiveMeshAuthoring::Baker::Bake);
        bakers_.Register(TransformMeshBoundsAuthoring::kTypeName, &TransformMeshBoundsAuthoring::Bake);
        bakers_.Register(MeshInstanceAuthoring::kTypeName, &MeshInstanceAuthoring::Bake);
        Write("templates/Rock", R"([{"name": "Rock", "components": [
            {"type": "PrimitiveMeshAuthoring", "shape": "Sphere", "size": [2, 2, 2], "color": [0.5, 0.4, 0.3]}]}])");
        Write("templates/Empty", R"([{"name": "Empty", "components": []}])");
        // The default world is process-wide, so the earlier one is remembered for the destructor
        // to restore.
        previousDefault_ = bm::World::DefaultWorld();
        bm::World::SetDefaultWorld(&local_);
        management_ = &local_.GetOrCreateSystem<FakeWorldManagement>();
    }
    ~MeshToolsTest() override {
        // Done in the destructor's body, before the members go: local_ is destroyed afterwards,
        // and the default must not be left pointing at it.
        bm::World::SetDefaultWorld(previousDefault_);
        // The overload with an error code is used because a failed removal would otherwise throw
        // out of a destructor.
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    void Write(const std::string& name, const std::string& objects) const {
        // The temporary stream closes at the end of this statement, so the file is complete on
        // disk before anything loads it.
        std::ofstream(root_ / (name + ".json")) << "{\"objects\": " << objects << "}";
    }
    void Load(const std::string& objects, const std::string& name = "scenes/Map") {
        Write(name, objects);
        // Installing happens once per client world, so a test may call Load again with another
        // scene name.
        if (!installed_) bm::EntityScenes::Install(client_, library_, bakers_);
        installed_ = true;
        const bm::Entity scene = bm::EntityScenes::LoadSceneAsync(client_, name);
        // A single step is enough to finish the load that was only requested above; the check
        // below holds it to that.
        client_.Step(1.0f / 60.0f);
        ASSERT_TRUE(bm::EntityScenes::IsSceneLoaded(client_, scene));
    }
    // The entity named `name` among those with T; Null when there is none.
    template <typename T>
    bm::Entity Named(const std::string& name) {
        // The query names T alone, and the first entity with a matching name wins, so names should
        // be unique among the entities that have T.
        for (const bm::Entity e : client_.CreateQuery(bm::QueryDesc().WithAll<T>()).ToEntityArray())
            if (client_.GetName(e) == name) return e;
        return bm::Entity::Null;
    }
    // Drawable parts: not templates, so what a renderer's query sees.
    std::vector<bm::Entity> Drawn() { return client_.Query<const PrimitiveMesh, const bm::LocalToWorld>().ToEntityArray(); }
    static std::filesystem::path FreshRoot() {
        std::random_device rd;
        // Random numbers in the name keep test processes running side by side out of each other's
        // folders.
        return std::filesystem::temp_directory_path() / ("bm-meshtools-" + std::to_string(rd()) + std::to_string(rd()));
    }

    // Declared ahead of library_, which takes this path as it is constructed; members are
    // initialised in the order of their declaration.
    std::filesystem::path root_ = FreshRoot();
    bm::BakerRegistry bakers_;
    bm::ContentLibrary library_{root_};
    bm::World local_{"Local", bm::WorldFlags::Game | bm::WorldFlags::Local};
    bm::World client_{"Client", bm::WorldFlags::Game | bm::WorldFlags::Client};
    bm::World* previousDefault_ = nullptr;
    FakeWorldManagement* management_ = nullptr;
    bool installed_ = false;
};

TEST_F(MeshToolsTest, BoundsComeFromThePartsShapeAndAnObjectWithoutOneGetsNone) {
    const bm::LogCapture log;
    Load(R"([
        {"name": "Crate", "transform": {"position": [5, 0, 0]}, "components": [
            {"type": "PrimitiveMeshAuthoring", "shape": "Box", "size": [2, 4, 6]}, {"type": "TransformMeshBoundsAuthoring"}]},
        {"name": "Ball", "components": [
            {"type": "PrimitiveMeshAuthoring", "shape": "Sphere", "size": [3, 9, 9]}, {"type": "TransformMeshBoundsAuthoring"}]},
        {"name": "Pill", "components": [
            {"type": "PrimitiveMeshAuthoring", "shape": "Capsule", "size": [2, 1, 0]}, {"type": "TransformMeshBoundsAuthoring"}]},
        {"name": "Post", "components": [
            {"type": "PrimitiveMeshAuthoring", "shape": "Cylinder", "size": [1, 4, 0]}, {"type": "TransformMeshBoundsAuthoring"}]},
        {"name": "Bare", "components": [{"type": "TransformMeshBoundsAuthoring"}]}
    ])");
    // Extents are half sizes about the entity's origin, so a box of 2, 4, 6 gives 1, 2, 3. A
    // sphere reads just its first number, 3, and ignores the 9s. The capsule has diameter 2 and a
    // height of 1 that is raised to 2, hence 1 on each axis.
    struct Case {
        const char* name;
        bm::float3 extents;
    };
    const Case cases[] = {
        {"Crate", {1, 2, 3}},           // local to the entity, whatever its position
        {"Ball", {1.5f, 1.5f, 1.5f}},   // a sphere's size is its diameter
        {"Pill", {1, 1, 1}},            // a capsule is never shorter than its caps
        {"Post", {0.5f, 2, 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bm::Entity entity = Named<BoundingBox>(c.name);
        ASSERT_FALSE(entity.IsNull());
        const BoundingBox box = client_.GetComponent<BoundingBox>(entity);
        EXPECT_EQ(box.Min, -c.extents);
        EXPECT_EQ(box.Max, c.extents);
    }
    // Five objects ask for bounds and four get them, since Bare has no part to measure.
    EXPECT_EQ(client_.Query<const BoundingBox>().CalculateEntityCount(), 4);
    EXPECT_TRUE(Named<BoundingBox>("Bare").IsNull());
    EXPECT_EQ(log.Count("MeshFilter is not assigned or does not have a mesh on Bare"), 1u);
}

TEST_F(MeshToolsTest, ATemplateWithoutAPartBakesNothingAndIsReportedOncePerBake) {
    const bm::LogCapture log;
    const std::string scene = R"([{"name": "Decor", "components": [
        {"type": "MeshInstanceAuthoring", "PrefabRef": {"template": "templates/Empty"}, "positions": [[1, 2, 3]]}]}])";
    Load(scene);
    // Neither the copy data nor a part may appear: a decoration with data but no part would have
    // nothing to give its copies.
    EXPECT_EQ(client_.CreateQuery(bm::QueryDesc().WithAll<MeshInstanceData>()).CalculateEntityCount(), 0);
    EXPECT_EQ(client_.CreateQuery(bm::QueryDesc().WithAll<PrimitiveMesh>()).CalculateEntityCount(), 0);
    EXPECT_EQ(log.Count("Prefab must have a MeshFilter and MeshRenderer."), 1u);
    // The log capture spans both loads, so the count rises from 1 to 2, one report for each bake.
    Load(scene, "scenes/OtherMap");
    EXPECT_EQ(log.Count("Prefab must have a MeshFilter and MeshRenderer."), 2u);
}

TEST_F(MeshToolsTest, CopiesWaitForTheClientWorldThenGetTheBakedPartAtUnitScale) {
    // The decoration stands at z = 50 while the copies are expected at the listed positions
    // unchanged, so its own place must not be added to them.
    Load(R"([{"name": "Decor", "transform": {"position": [0, 0, 50]}, "components": [
        {"type": "MeshInstanceAuthoring", "PrefabRef": {"template": "templates/Rock"},
         "positions": [[1, 0, 2], [-3, 1, 4], [0, 0, -7]]}]}])");
    const bm::Entity decor = Named<MeshInstanceData>("Decor");
    ASSERT_FALSE(decor.IsNull());
    const PrimitiveMesh baked = client_.GetComponent<PrimitiveMesh>(decor);
    EXPECT_EQ(baked.Shape, PrimitiveShape::Sphere);
    // The template gives three colour numbers; the fourth, alpha, is filled in as 1.
    EXPECT_EQ(baked.Color, bm::float4(0.5f, 0.4f, 0.3f, 1.0f));

    MeshInstanceSystem& system = client_.GetOrCreateSystem<MeshInstanceSystem>();
    system.Update();  // no client world yet: tried again later
    EXPECT_TRUE(client_.HasComponent<MeshInstanceData>(decor));
    // The one drawable is the decoration itself, which carries the baked part.
    EXPECT_EQ(Drawn().size(), 1u);

    management_->client = &client_;
    system.Update();
    // Removing the data is what marks a decoration as done. It was kept through the failed attempt
    // above so that this update could still find it.
    EXPECT_FALSE(client_.HasComponent<MeshInstanceData>(decor));
    std::vector<bm::Entity> copies = Drawn();
    // The decoration matches the same query as its copies, so it is taken out to leave the copies
    // alone.
    copies.erase(std::remove(copies.begin(), copies.end(), decor), copies.end());
    ASSERT_EQ(copies.size(), 3u);
    std::vector<bm::float3> positions;
    for (const bm::Entity copy : copies) {
        const bm::LocalTransform pose = client_.GetComponent<bm::LocalTransform>(copy);
        EXPECT_EQ(pose.Scale, 1.0f);
        EXPECT_EQ(pose.Rotation, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
        // The world is not stepped after the copying, so the system itself must have written a
        // matrix that agrees with the pose.
        EXPECT_EQ(client_.GetComponent<bm::LocalToWorld>(copy).Position(), pose.Position);
        const PrimitiveMesh part = client_.GetComponent<PrimitiveMesh>(copy);
        EXPECT_EQ(part.Shape, baked.Shape);
        EXPECT_EQ(part.Size, baked.Size);
        EXPECT_EQ(part.Color, baked.Color);
        positions.push_back(pose.Position);
    }
    // The comparison is ordered, so the copies must come out of the query in the order of the
    // authored list.
    EXPECT_EQ(positions, (std::vector<bm::float3>{{1, 0, 2}, {-3, 1, 4}, {0, 0, -7}}));

    system.Update();  // each decoration is copied once
    // Three copies and the decoration; a second round of copying would make seven.
    EXPECT_EQ(Drawn().size(), 4u);
}

TEST_F(MeshToolsTest, GridCopiesSitInRowsWithAHueEach) {
    AddComponentsExample grid;
    grid.world = &client_;
    grid.m_w = 3;
    grid.m_h = 2;
    grid.m_differentMaterial = true;
    grid.Mesh.Shape = PrimitiveShape::Box;
    // Started by hand: the behaviour's start is all it does.
    struct Starter : AddComponentsExample {
        using AddComponentsExample::Start;
    };
    static_cast<Starter&>(grid).Start();

    const std::vector<bm::Entity> cells = Drawn();
    ASSERT_EQ(cells.size(), 6u);  // the prototype is gone
    // The three hues that occur, a third of the circle apart, with the weaker channels at 0.3 and
    // not 0.
    const bm::float4 red{1.0f, 0.3f, 0.3f, 1.0f}, green{0.3f, 1.0f, 0.3f, 1.0f}, blue{0.3f, 0.3f, 1.0f, 1.0f};
    // Hue i·10/6 mod 1: 0, 2/3, 1/3, 0, 2/3, 1/3.
    const bm::float4 colors[] = {red, blue, green, red, blue, green};
    // Cells fill a row along x before moving on in z, shifted by half the grid in whole numbers: 3
    // / 2 = 1 and 2 / 2 = 1. Index 4 is column 1 of row 1 and so sits at the origin.
    const bm::float3 places[] = {{-1, 0, -1}, {0, 0, -1}, {1, 0, -1}, {-1, 0, 0}, {0, 0, 0}, {1, 0, 0}};
    for (size_t i = 0; i < cells.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(AddComponentsExample::CellPosition(int32_t(i), 3, 2), places[i]);
        const bm::float4 expected = AddComponentsExample::CellColor(int32_t(i), 6);
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(expected[c], colors[i][c], 1e-5f);
    }
    std::vector<bm::float3> made;
    for (const bm::Entity cell : cells) {
        const bm::float3 at = client_.GetComponent<bm::LocalToWorld>(cell).Position();
        made.push_back(at);
        // The cell's index is recovered from its position, so the colour check does not rely on
        // the order in which the query returns entities.
        const auto index = size_t(std::find(std::begin(places), std::end(places), at) - std::begin(places));
        // A position that is not in the table gives 6, and the test stops here before colors is
        // read past its end.
        ASSERT_LT(index, 6u);
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(client_.GetComponent<PrimitiveMesh>(cell).Color[c], colors[index][c], 1e-5f);
    }
    // Sorting by z and then x reproduces the order of places. Comparing the whole list also
    // catches two cells on one spot, which the loop above would accept.
    std::sort(made.begin(), made.end(), [](const bm::float3& a, const bm::float3& b) { return a.z != b.z ? a.z < b.z : a.x < b.x; });
    EXPECT_EQ(made, (std::vector<bm::float3>(std::begin(places), std::end(places))));
}

}  // namespace
}  // namespace game
