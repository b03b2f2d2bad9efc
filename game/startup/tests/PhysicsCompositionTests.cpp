// The program's composition steps physics in server and client worlds: a server world that loads
// a map has the map's colliders in its collision world after its first ticks, for every map.
#include "StartupFixture.h"

#include "engine/physics/PhysicsComponents.h"
#include "engine/physics/PhysicsSystems.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/world/StatefulTriggerEvent.h"
#include "game/world/StatefulTriggerEventBufferSystem.h"

#include <filesystem>

namespace game::testing {
namespace {

// Checks that the program's system registration puts the physics steps in the right worlds and
// that shipped maps really reach the collision world. The first test only asks which systems each
// world holds and steps no frames. The second loads every map file into a fresh server world,
// steps until its static bodies appear, and then inspects bodies, triggers and the ground.
class PhysicsComposition : public StartupFixture {
protected:
    // Returns null while the world has no physics singleton yet, which lets a caller poll it from
    // the first frame on.
    static const bm::PhysicsWorld* PhysicsOf(bm::World& world) {
        bm::PhysicsWorldSingleton singleton;
        return world.TryGetSingleton(singleton) ? singleton.Physics : nullptr;
    }
};

TEST_F(PhysicsComposition, ServerAndClientWorldsStepPhysicsAndTheLocalWorldDoesNot) {
    bm::World& local = bootstrap_.CreateLocalWorld(ServerConnectionUtils::kLocalWorldName);
    bm::World& server = bootstrap_.CreateServerWorld("ServerWorld");
    bm::World& client = bootstrap_.CreateClientWorld("ClientWorld");
    for (bm::World* world : {&server, &client}) {
        EXPECT_NE(world->GetExistingSystem<bm::BuildPhysicsWorldSystem>(), nullptr) << world->Name();
        EXPECT_NE(world->GetExistingSystem<StatefulTriggerEventBufferSystem>(), nullptr) << world->Name();
    }
    EXPECT_NE(server.GetExistingSystem<bm::PhysicsWorldHistorySystem>(), nullptr);
    EXPECT_EQ(client.GetExistingSystem<bm::PhysicsWorldHistorySystem>(), nullptr) << "clients never rewind";
    EXPECT_EQ(local.GetExistingSystem<bm::BuildPhysicsWorldSystem>(), nullptr);
}

TEST_F(PhysicsComposition, EveryMapLoadsIntoAServerWorldWithItsColliders) {
    // Counted so that an empty or wrong folder cannot pass by running the loop zero times.
    int maps = 0;
    for (const auto& file : std::filesystem::directory_iterator(SourceDir() / "content/scenes/maps")) {
        if (file.path().extension() != ".json") continue;
        ++maps;
        const std::string scene = "scenes/maps/" + file.path().stem().string();
        SCOPED_TRACE(scene);
        // Drops the previous map's world first; otherwise its colliders would live on and every
        // later step would run that world as well.
        bootstrap_.DisposeAllWorlds();
        bm::World& server = bootstrap_.CreateServerWorld("ServerWorld");
        bm::EntityScenes::LoadSceneAsync(server, "scenes/GameResources");
        bm::EntityScenes::LoadSceneAsync(server, scene);
        const auto loaded = [&] {
            const bm::PhysicsWorld* physics = PhysicsOf(server);
            // The threshold tells a loaded map from a world that holds only a few bodies or none.
            return physics && physics->NumStaticBodies() > 20;
        };
        // Must end the test on failure, since the physics pointer is dereferenced right below.
        ASSERT_TRUE(StepUntil(loaded, 30)) << "the physics step never saw the map";

        const bm::PhysicsWorld& physics = *PhysicsOf(server);
        int terrains = 0, triggers = 0;
        for (const bm::RigidBody& body : physics.Bodies()) {
            terrains += body.Collider->Type() == bm::ColliderType::Terrain ? 1 : 0;
            // Triggers are counted over all bodies by their collider's material, whichever entity
            // they belong to.
            triggers += body.Collider->Material().IsTrigger() ? 1 : 0;
        }
        EXPECT_EQ(terrains, 1);
        EXPECT_GE(triggers, 5) << "the checkpoint and the spawn areas";
        int checkpoints = 0;
        server.Query<const bm::PhysicsCollider>().ForEach([&](bm::Entity e, const bm::PhysicsCollider&) {
            // Returning from the lambda only skips this entity; the query goes on with the next
            // one.
            if (server.GetName(e) != "ServerSwitchCheckPoint") return;
            ++checkpoints;
            EXPECT_TRUE(server.HasBuffer<StatefulTriggerEvent>(e)) << "the checkpoint's reader needs its trigger events";
        });
        EXPECT_EQ(checkpoints, 1);
        // The ground is where queries find it: straight down from above the map's centre.
        bm::RaycastHit hit;
        // The ray runs 250 units down, from y = 200 to y = -50 at x = z = 3. Any hit satisfies it;
        // which body was struck is not checked.
        EXPECT_TRUE(physics.GetCollisionWorld().CastRay(bm::RaycastInput{bm::float3(3, 200, 3), bm::float3(3, -50, 3)}, hit));
    }
    // A map added to the folder or taken from it changes this number.
    EXPECT_EQ(maps, 7);
}

}  // namespace
}  // namespace game::testing
