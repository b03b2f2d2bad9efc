// Colliders from content: shapes and terrain baked into physics components, bad colliders refused
// with their place named while the scene still loads, and every map's geometry.
#include "PhysicsFixture.h"

#include "engine/content/ContentLibrary.h"
#include "engine/content/EntitySceneBaker.h"
#include "engine/physics/PhysicsAuthoring.h"

#include <filesystem>

namespace bm::testing {
namespace {

// Bakes scenes from JSON text or map files, or builds terrain colliders directly, then checks the
// outcome through warnings, body counts and rays. Text scenes go through one helper that parses
// and bakes, and returns success, the entities and the diagnostics together. A refused collider
// shows up as a warning and not as a failed bake, so tests check the success flag and the warnings
// separately. Counts and rays describe the physics world as of its last step, so a step has to
// come between baking and asking.
struct Baked {
    bool ok = false;
    std::vector<Entity> entities;
    ContentDiagnostics diagnostics;
};

// Parsing and baking report into the same diagnostics, so warnings from both stages are read from
// one place.
Baked BakeText(World& world, const std::string& text, const BakerRegistry& bakers) {
    Baked out;
    const auto document = ContentDocument::Parse(text, "scenes/Test.json", out.diagnostics);
    const ContentLibrary library(std::filesystem::temp_directory_path());
    EntitySceneBaker baker(world, library, bakers, out.diagnostics);
    // The order of the chain matters: the document is dereferenced only once it is known to exist
    // and to have parsed without errors. Otherwise ok stays false and the entity list stays empty.
    out.ok = document && !out.diagnostics.HasErrors() && baker.Bake(*document, out.entities);
    return out;
}

BakerRegistry PhysicsBakers() {
    BakerRegistry bakers;
    RegisterPhysicsBakers(bakers);
    return bakers;
}

TEST_F(PhysicsFixture, ShapesBakeIntoBodiesAndBadOnesAreLeftOutWithTheirPlace) {
    // The first three objects are valid and the last four each break one rule. The size 1e39 is
    // beyond the largest float (about 3.4e38), the Sliver's three vertices lie on one line and so
    // span no area, Blob is an unknown shape, and the last radius is negative.
    const Baked baked = BakeText(world, R"({"objects": [
        {"name": "Floor", "transform": {"position": [0, -0.5, 0]},
         "components": [{"type": "PhysicsShapeAuthoring", "shape": "Box", "size": [20, 1, 20]}]},
        {"name": "Gate", "transform": {"position": [0, 1, 5]},
         "components": [{"type": "PhysicsShapeAuthoring", "shape": "Box", "size": [2, 2, 2], "response": "RaiseTriggerEvents"},
                        {"type": "PhysicsShapeAuthoring", "shape": "Sphere", "center": [0, 2, 0], "radius": 0.5}]},
        {"name": "Crate", "transform": {"position": [3, 0.5, 0]},
         "components": [{"type": "PhysicsShapeAuthoring", "shape": "Box", "size": [1, 1, 1], "motion": "Moving"}]},
        {"name": "Huge", "components": [{"type": "PhysicsShapeAuthoring", "shape": "Box", "size": [1, 1e39, 1]}]},
        {"name": "Sliver", "components": [{"type": "PhysicsShapeAuthoring", "shape": "Mesh",
            "vertices": [[0, 0, 0], [1, 0, 0], [2, 0, 0]], "triangles": [0, 1, 2]}]},
        {"name": "Blob", "components": [{"type": "PhysicsShapeAuthoring", "shape": "Blob"}]},
        {"name": "Odd", "components": [{"type": "PhysicsShapeAuthoring", "shape": "Sphere", "radius": -2}]}
    ]})", PhysicsBakers());
    ASSERT_TRUE(baked.ok) << baked.diagnostics.Summary();
    struct Refusal {
        const char* object;
        const char* field;
    };
    // Listed in scene order, because the loop below matches warnings by index. The number in a
    // field path is the component's position within its object.
    const Refusal refusals[] = {{"Huge", "components[0].size"}, {"Sliver", "components[0].triangles"},
                                {"Blob", "components[0].shape"}, {"Odd", "components[0].radius"}};
    // Fatal on purpose: the loop indexes the warnings by the length of the refusal table.
    ASSERT_EQ(baked.diagnostics.Warnings().size(), std::size(refusals));
    for (size_t i = 0; i < std::size(refusals); ++i) {
        const ContentError& w = baked.diagnostics.Warnings()[i];
        EXPECT_EQ(w.file, "scenes/Test.json");
        EXPECT_EQ(w.objectPath, refusals[i].object);
        EXPECT_EQ(w.field, refusals[i].field);
        // EveryMapLoadsWithGroundWallsRampsAndTriggers searches for this same phrase to detect
        // refused colliders, so rewording the message means changing both tests.
        EXPECT_NE(w.message.find("left out"), std::string::npos) << w.ToString();
    }
    Step();
    // Floor and Gate. The Gate's two shapes form one body with two children, and the four refused
    // objects add none.
    EXPECT_EQ(physics.NumStaticBodies(), 2);
    EXPECT_EQ(physics.NumMovingBodies(), 1);
    std::vector<RaycastHit> hits;
    // Straight down at x = 0, z = 5. The sphere is centred at y = 1 + 2 and tops out at 3.5, the
    // trigger box spans 0 to 2, and the floor's top is -0.5 + 0.5 = 0. The crate starts at x = 2.5
    // and is missed.
    ASSERT_TRUE(Collision().CastRay(RaycastInput{float3(0, 10, 5), float3(0, -10, 5)}, hits));
    ASSERT_EQ(hits.size(), 3u);  // sphere, trigger box, floor
    // Child keys follow component order, so the box listed first is child 0 and the sphere is
    // child 1, although the ray meets the sphere first.
    EXPECT_EQ(hits[0].ColliderKey, ColliderKey::Child(1));
    EXPECT_EQ(hits[1].ColliderKey, ColliderKey::Child(0));
    EXPECT_TRUE(hits[1].Material.IsTrigger());
    EXPECT_NEAR(hits[2].Position.y, 0.0f, 1e-3f);
}

TEST(TerrainAuthoringTest, FlatTerrainAlternatesBetweenTwoHeightsAndRaysFindThem) {
    const int r = 5;
    const float3 scale(2.0f, 10.0f, 2.0f);
    const auto collider = TerrainAuthoring::CreateTerrainColliderV2(r, std::vector<float>(size_t(r * r), 0.5f), scale,
                                                                    CollisionFilter::Default(), TerrainCollisionMethod::Triangles);
    ASSERT_TRUE(collider);
    // Heights are stored before scaling, so the lift is tiny: 0.005 / (4 * 2) = 0.000625, which
    // scale.y = 10 turns into 0.00625 world units.
    const float lift = 0.005f / (float(r - 1) * scale.z);
    const auto& heights = collider->Terrain().Heights;
    for (int j = 0; j < r; ++j) {
        // Checkerboard: samples with odd i + j are raised. Sample (1, 0) expects 0.500625 and
        // sample (1, 1) expects 0.5.
        for (int i = 0; i < r; ++i) EXPECT_FLOAT_EQ(heights[size_t(j * r + i)], 0.5f + (((i + j) % 2) ? lift : 0.0f));
    }
    World world("Terrain", WorldFlags::Game | WorldFlags::Server);
    const Entity e = world.CreateEntity();
    // Five samples spaced 2 apart span 8 units from the entity's origin, so an offset of -4 puts
    // sample (2, 2) at world x = z = 0, right under the ray.
    world.AddComponent(e, LocalToWorld{LocalTransform::FromPosition(float3(-4, 0, -4)).ToMatrix()});
    world.AddComponent<PhysicsStatic>(e);
    SetPhysicsCollider(world, e, collider);
    PhysicsWorld physics;
    physics.Step(world);
    RaycastHit hit;
    ASSERT_TRUE(physics.GetCollisionWorld().CastRay(RaycastInput{float3(0, 20, 0), float3(0, -20, 0)}, hit));
    // The height is 0.5 * 10. The tolerance is finer than the 0.00625 lift, so landing on a raised
    // sample would fail.
    EXPECT_NEAR(hit.Position.y, 5.0f, 1e-3f);  // sample (2, 2): even, not lifted
}

TEST(TerrainAuthoringTest, HeightsFollowTheSamples) {
    // A ramp along x: height i / 4 at column i, scaled by 8.
    const int r = 5;
    std::vector<float> heights;
    for (int j = 0; j < r; ++j) {
        // Samples are stored row by row with x running fastest. With the loops swapped the ramp
        // would climb along z, and every ray below, all at z = 2, would find the same height.
        for (int i = 0; i < r; ++i) heights.push_back(float(i) / 4.0f);
    }
    const auto collider = TerrainAuthoring::CreateTerrainColliderV2(r, heights, float3(1, 8, 1), CollisionFilter::Default(),
                                                                    TerrainCollisionMethod::Triangles);
    ASSERT_TRUE(collider);
    World world("Terrain", WorldFlags::Game | WorldFlags::Server);
    const Entity e = world.CreateEntity();
    world.AddComponent(e, LocalToWorld{});
    world.AddComponent<PhysicsStatic>(e);
    SetPhysicsCollider(world, e, collider);
    PhysicsWorld physics;
    physics.Step(world);
    // These x values fall between samples, so the rays test the slope of the triangles and not
    // just stored heights. The surface is y = x / 4 * 8 = 2x, so x = 1.5 expects 3.
    for (const float x : {0.3f, 1.5f, 2.5f, 3.7f}) {
        SCOPED_TRACE(x);
        RaycastHit hit;
        ASSERT_TRUE(physics.GetCollisionWorld().CastRay(RaycastInput{float3(x, 20, 2), float3(x, -20, 2)}, hit));
        EXPECT_NEAR(hit.Position.y, x * 2.0f, 0.01f);
    }
}

TEST_F(PhysicsFixture, TerrainBakerGuardsLayerAndScale) {
    const std::string heights = "[0, 0, 0, 0]";
    // Layer 31 is the highest bit of a 32-bit mask and is accepted, while 32 has no bit and is
    // refused. A zero in the scale is refused as well.
    const Baked baked = BakeText(world, R"({"objects": [
        {"name": "Top", "components": [{"type": "TerrainAuthoring", "resolution": 2, "heights": [0, 0, 0, 0],
            "scale": [1, 1, 1], "layer": 31, "collidesWith": 7, "groupIndex": 2}]},
        {"name": "NoLayer", "components": [{"type": "TerrainAuthoring", "resolution": 2, "heights": [0, 0, 0, 0], "layer": 32}]},
        {"name": "Flat", "components": [{"type": "TerrainAuthoring", "resolution": 2, "heights": [0, 0, 0, 0], "scale": [1, 0, 1]}]}
    ]})", PhysicsBakers());
    ASSERT_TRUE(baked.ok) << baked.diagnostics.Summary();
    ASSERT_EQ(baked.diagnostics.Warnings().size(), 2u);
    EXPECT_EQ(baked.diagnostics.Warnings()[0].objectPath, "NoLayer");
    EXPECT_EQ(baked.diagnostics.Warnings()[0].field, "components[0].layer");
    EXPECT_EQ(baked.diagnostics.Warnings()[1].objectPath, "Flat");
    EXPECT_EQ(baked.diagnostics.Warnings()[1].field, "components[0].scale");
    std::vector<Entity> withCollider;
    world.Query<const PhysicsCollider>().ForEach([&](Entity e, const PhysicsCollider&) { withCollider.push_back(e); });
    ASSERT_EQ(withCollider.size(), 1u);
    const CollisionFilter filter = world.GetComponent<PhysicsCollider>(withCollider[0]).Value->Filter();
    // The layer number becomes a single bit in BelongsTo, while collidesWith is taken as a ready
    // mask: 7 means layers 0, 1 and 2.
    EXPECT_EQ(filter.BelongsTo, 1u << 31);
    EXPECT_EQ(filter.CollidesWith, 7u);
    EXPECT_EQ(filter.GroupIndex, 2);
}

// Every map scene bakes with its colliders (the game's own authoring types stand in as no-ops).
TEST(MapContentTest, EveryMapLoadsWithGroundWallsRampsAndTriggers) {
    const std::filesystem::path root = std::filesystem::path(BM_SOURCE_DIR) / "content";
    const ContentLibrary library(root);
    int maps = 0;
    for (const auto& file : std::filesystem::directory_iterator(root / "scenes" / "maps")) {
        if (file.path().extension() != ".json") continue;
        ++maps;
        // The library is given a name relative to the content root and without the extension,
        // hence the stem.
        const std::string name = "scenes/maps/" + file.path().stem().string();
        SCOPED_TRACE(name);
        ContentDiagnostics diagnostics;
        const auto document = library.Load(name, diagnostics);
        // A fatal failure here ends the whole test, so the maps after a broken one are not
        // visited.
        ASSERT_TRUE(document && !diagnostics.HasErrors()) << diagnostics.Summary();
        BakerRegistry bakers = PhysicsBakers();
        // A std::function because the lambda calls itself for child objects, which a plain auto
        // lambda cannot do by name.
        std::function<void(const ContentObject&)> stubs = [&](const ContentObject& o) {
            for (const auto& c : o.components) {
                // The check keeps the real physics bakers in place and registers a type only once,
                // however many objects use it.
                if (!bakers.Contains(c.type)) bakers.Register(c.type, [](Baker& b) {
                    b.GetEntity(TransformUsage::Dynamic);
                    for (const auto& [key, value] : b.Object().components.front().fields.items()) {
                        if (key != "type") b.Fields().Raw(key);
                    }
                });
            }
            for (const auto& child : o.children) stubs(child);
        };
        // The whole tree is walked before baking so that each component type in the scene has a
        // baker by then.
        for (const auto& o : document->Objects()) stubs(o);
        World world("Map", WorldFlags::Game | WorldFlags::Server);
        std::vector<Entity> made;
        EntitySceneBaker baker(world, library, bakers, diagnostics);
        ASSERT_TRUE(baker.Bake(*document, made)) << diagnostics.Summary();
        // Other warnings are tolerated; only a refused collider fails the map.
        for (const auto& w : diagnostics.Warnings()) EXPECT_EQ(w.message.find("left out"), std::string::npos) << w.ToString();
        PhysicsWorld physics;
        physics.Step(world);
        EXPECT_GT(physics.NumStaticBodies(), 20);
        int triggers = 0, meshes = 0, terrains = 0;
        // The tallies overlap: a mesh collider that is a trigger counts under both.
        for (const RigidBody& body : physics.Bodies()) {
            triggers += body.Collider->Material().IsTrigger() ? 1 : 0;
            meshes += body.Collider->Type() == ColliderType::Mesh ? 1 : 0;
            terrains += body.Collider->Type() == ColliderType::Terrain ? 1 : 0;
        }
        EXPECT_GE(triggers, 2) << "a checkpoint and spawn areas";
        EXPECT_GE(meshes, 1);
        EXPECT_EQ(terrains, 1);
        // Standing at every spawn point there is ground underfoot.
        int spawns = 0;
        world.Query<const LocalToWorld>().ForEach([&](Entity e, const LocalToWorld& at) {
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test. The return skips one entity, not the whole query.
            if (world.GetName(e).rfind("SpawnPoint", 0) != 0) return;
            ++spawns;
            RaycastHit hit;
            const float3 p = at.Position();
            // The ray runs from 1 above the spawn point to 2 below it. Triggers are ignored
            // because a spawn area's own volume could otherwise pass for ground.
            EXPECT_TRUE(physics.GetCollisionWorld().CastRay(
                RaycastInput{p + float3(0, 1, 0), p - float3(0, 2, 0), CollisionFilter::Default(), QueryInteraction::IgnoreTriggers}, hit))
                << world.GetName(e);
        });
        // Also catches a query that finds no spawn points, in which case the ray check above would
        // never run.
        EXPECT_EQ(spawns, 4);
    }
    // Keeps an emptied folder from passing unnoticed; adding or removing a map means changing this
    // number.
    EXPECT_EQ(maps, 7);
}

}  // namespace
}  // namespace bm::testing
