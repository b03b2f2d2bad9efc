// The maps' terrains as the game bakes them: the ground that queries meet lies at every authored
// height sample, and a terrain with a zero scale or a layer outside 0..31 is refused by name
// while the rest of its scene loads.
#include "engine/content/BakerRegistry.h"
#include "engine/content/ContentLibrary.h"
#include "engine/content/EntitySceneBaker.h"
#include "engine/physics/PhysicsAuthoring.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/world/WorldPhysicsRegistration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>

namespace game {
namespace {

using bm::float3;

// Bakes terrain objects into a fresh server world and judges the outcome from two sides: rays cast
// through the physics world, and the warnings the baker leaves behind. Both tests take the same
// path, from scene text through a parsed document and a bake to the finished entities, and both
// use the one set of bakers built here. The first reads the real map files and compares hit
// heights with the authored samples. The second feeds in a handwritten scene and expects the bad
// objects to be skipped and named while their neighbours load.
bm::BakerRegistry GameBakers() {
    bm::BakerRegistry bakers;
    bm::RegisterPhysicsBakers(bakers);
    RegisterWorldPhysicsBakers(bakers);
    return bakers;
}

// Searches depth first, testing an object before its children, so with duplicate names the first
// in document order wins. The result points into the vector passed in, so the document must
// outlive it; null means no match at any depth.
const bm::ContentObject* FindByName(const std::vector<bm::ContentObject>& objects, const std::string& name) {
    for (const bm::ContentObject& o : objects) {
        if (o.name == name) return &o;
        if (const bm::ContentObject* found = FindByName(o.children, name)) return found;
    }
    return nullptr;
}

TEST(TerrainColliderTest, EveryMapTerrainMeetsRaysAtItsAuthoredHeights) {
    const std::filesystem::path root = std::filesystem::path(BM_SOURCE_DIR) / "content";
    const bm::ContentLibrary library(root);
    int maps = 0;
    for (const auto& file : std::filesystem::directory_iterator(root / "scenes" / "maps")) {
        if (file.path().extension() != ".json") continue;
        ++maps;
        const std::string name = "scenes/maps/" + file.path().stem().string();
        SCOPED_TRACE(name);
        bm::ContentDiagnostics diagnostics;
        // A failed ASSERT leaves the whole test, not just this map, so the maps after it go
        // unchecked in that run.
        const auto document = library.Load(name, diagnostics);
        ASSERT_TRUE(document) << diagnostics.Summary();
        const bm::ContentObject* terrainObject = FindByName(document->Objects(), "Terrain");
        ASSERT_NE(terrainObject, nullptr);
        // Only the terrain: bake a scene that holds just that object.
        bm::ContentObject alone = *terrainObject;
        alone.children.clear();
        // The terrain component has to be the object's first one; at() throws if the list is empty
        // or a field is missing.
        const nlohmann::json& fields = alone.components.at(0).fields;
        const int r = fields.at("resolution").get<int>();
        const std::vector<float> heights = fields.at("heights").get<std::vector<float>>();
        const std::vector<float> scale = fields.at("scale").get<std::vector<float>>();
        const float3 at = alone.transform.position;
        const std::vector<float> origin = {at.x, at.y, at.z};
        // Samples are stored row by row, with sample (i, j) at index j * r + i. This check is what
        // makes the indexing below stay in bounds.
        ASSERT_EQ(heights.size(), size_t(r * r));

        bm::World world("Terrain", bm::WorldFlags::Game | bm::WorldFlags::Server);
        const auto text = nlohmann::json{{"objects", nlohmann::json::array({nlohmann::json{
                                                         {"name", "Terrain"},
                                                         {"transform", {{"position", origin}}},
                                                         {"components", nlohmann::json::array({fields})}}})}}
                              .dump();
        // The same diagnostics object goes through load, parse and bake, so the check for no
        // warnings covers all three steps.
        const auto single = bm::ContentDocument::Parse(text, name + ".json", diagnostics);
        ASSERT_TRUE(single) << diagnostics.Summary();
        std::vector<bm::Entity> made;
        const bm::BakerRegistry bakers = GameBakers();
        bm::EntitySceneBaker baker(world, library, bakers, diagnostics);
        ASSERT_TRUE(baker.Bake(*single, made)) << diagnostics.Summary();
        ASSERT_TRUE(diagnostics.Warnings().empty()) << diagnostics.Summary();
        bm::PhysicsWorld physics;
        // Physics takes in the baked collider during this step, so it must come before the body
        // count and the rays.
        physics.Step(world);
        ASSERT_EQ(physics.NumStaticBodies(), 1);

        // A small rise in unscaled height units, multiplied by scale[1] later. With r = 101 and
        // scale[2] = 1 it is 0.005 / 100 = 0.00005; a scale[1] of 100 turns that into 0.005, more
        // than the 0.002 tolerance, so leaving it out could fail the test.
        const float lift = 0.005f / (float(r - 1) * scale[2]);
        for (int j = 1; j < r - 1; j += 4) {  // inside the edges: a ray along the border may slip past
            // The steps differ on purpose of coverage: j runs 1, 5, 9 and stays odd, while i runs
            // 1, 4, 7 and changes parity, so samples with and without the lift are both hit. A
            // resolution of 9 gives j = 1, 5 and i = 1, 4, 7, which is six rays.
            for (int i = 1; i < r - 1; i += 3) {
                const float x = origin[0] + float(i) * scale[0];
                const float z = origin[2] + float(j) * scale[2];
                bm::RaycastHit hit;
                // The ray drops straight down from 500 to -500, so a terrain surface beyond that
                // span would count as a miss.
                ASSERT_TRUE(physics.GetCollisionWorld().CastRay(bm::RaycastInput{float3(x, 500, z), float3(x, -500, z)}, hit))
                    << "sample " << i << ", " << j;
                // Only position and the component's scale enter here, which matches the rebuilt
                // scene: it carries no rotation or scale from the object's transform. Samples
                // where i + j is odd get the lift.
                const float expected = origin[1] + (heights[size_t(j * r + i)] + (((i + j) & 1) ? lift : 0.0f)) * scale[1];
                EXPECT_NEAR(hit.Position.y, expected, 2e-3f) << "sample " << i << ", " << j;
            }
        }
    }
    // Keeps an empty folder from passing without a single check. Adding or removing a map file
    // means changing this number.
    EXPECT_EQ(maps, 7);
}

TEST(TerrainColliderTest, ZeroScaleAndLayersOutside0To31AreRefusedByFileObjectAndField) {
    // Each refused terrain has exactly one bad field, so one warning per object is expected.
    // Ground uses layer 31, the highest allowed value, and Wall shows that an object with another
    // component type still loads beside the refusals.
    const std::string text = R"({"objects": [
        {"name": "Ground", "components": [{"type": "TerrainAuthoring", "resolution": 2, "heights": [0, 0, 0, 0],
            "scale": [1, 1, 1], "layer": 31}]},
        {"name": "ZeroScale", "components": [{"type": "TerrainAuthoring", "resolution": 2, "heights": [0, 0, 0, 0],
            "scale": [0, 1, 1]}]},
        {"name": "FlatScale", "components": [{"type": "TerrainAuthoring", "resolution": 2, "heights": [0, 0, 0, 0],
            "scale": [1, 0, 1]}]},
        {"name": "Layer32", "components": [{"type": "TerrainAuthoring", "resolution": 2, "heights": [0, 0, 0, 0], "layer": 32}]},
        {"name": "LayerMinus1", "components": [{"type": "TerrainAuthoring", "resolution": 2, "heights": [0, 0, 0, 0], "layer": -1}]},
        {"name": "Wall", "components": [{"type": "PhysicsShapeAuthoring", "shape": "Box", "size": [1, 1, 1]}]}
    ]})";
    bm::ContentDiagnostics diagnostics;
    const auto document = bm::ContentDocument::Parse(text, "scenes/maps/Broken.json", diagnostics);
    ASSERT_TRUE(document);
    bm::World world("Terrain", bm::WorldFlags::Game | bm::WorldFlags::Server);
    const bm::ContentLibrary library(std::filesystem::temp_directory_path());
    const bm::BakerRegistry bakers = GameBakers();
    bm::EntitySceneBaker baker(world, library, bakers, diagnostics);
    std::vector<bm::Entity> made;
    // A refused object is a warning and not a failed bake, so the result is still true here.
    ASSERT_TRUE(baker.Bake(*document, made)) << "the scene loads without the bad terrains";

    struct Refusal {
        const char* object;
        const char* field;
    };
    const Refusal expected[] = {{"ZeroScale", "components[0].scale"},
                                {"FlatScale", "components[0].scale"},
                                {"Layer32", "components[0].layer"},
                                {"LayerMinus1", "components[0].layer"}};
    // Warnings are compared by index, so their order must follow the order of the objects in the
    // scene. The sizes are asserted first because a shorter list would be read past its end.
    ASSERT_EQ(diagnostics.Warnings().size(), std::size(expected)) << diagnostics.Summary();
    for (size_t k = 0; k < std::size(expected); ++k) {
        const auto& w = diagnostics.Warnings()[k];
        EXPECT_EQ(w.file, "scenes/maps/Broken.json");
        EXPECT_EQ(w.objectPath, expected[k].object);
        EXPECT_EQ(w.field, expected[k].field);
    }
    std::vector<std::string> loaded;
    // Looking at every collider in the world shows that the refused terrains left none behind,
    // which the warnings alone would not prove.
    world.Query<const bm::PhysicsCollider>().ForEach([&](bm::Entity e, const bm::PhysicsCollider& c) {
        loaded.push_back(world.GetName(e));
        if (world.GetName(e) == "Ground") {
            EXPECT_EQ(c.Value->Filter().BelongsTo, 1u << 31) << "layer 31 is bit 31 only";
        }
    });
    // Sorted so that the comparison does not depend on the order in which the query visits
    // entities.
    std::sort(loaded.begin(), loaded.end());
    EXPECT_EQ(loaded, (std::vector<std::string>{"Ground", "Wall"}));
}

}  // namespace
}  // namespace game
