// Characters standing still take last step's probe and overlap answers while nothing near them
// changes, and move bit for bit as they do when every step casts: a crowd that walks, stops, gets
// bumped by walkers and sees boxes appear, vanish and slide beside it, run with and without the cache.
#include "CharacterFixture.h"

#include <bit>
#include <cstring>
#include <vector>

namespace bm::testing {
namespace {

class RestRun : public CharacterFixture {
public:
    void TestBody() override {}
    int Walks() const { return near.Walks(); }

    struct Result {
        std::vector<uint32_t> trace;
        int reused = 0;  // character steps that took cached answers
    };

    Result Play(const bool cached, const bool gathered = false) {
        SetUp();
        processor.answersFromHitsAlone = true;
        TerrainGeometry terrain;
        terrain.SizeX = terrain.SizeZ = 9;
        terrain.Scale = float3(3.0f, 1.0f, 3.0f);
        for (int z = 0; z < 9; ++z) {
            for (int x = 0; x < 9; ++x) terrain.Heights.push_back(0.4f + 0.3f * std::sin(float(x) * 0.9f) * std::cos(float(z) * 0.6f));
        }
        const Entity ground = world.CreateEntity();
        world.AddComponent(ground, LocalTransform::FromPosition(float3(-12.0f, -0.3f, -12.0f)));
        world.AddComponent(ground, LocalToWorld{LocalTransform::FromPosition(float3(-12.0f, -0.3f, -12.0f)).ToMatrix()});
        EXPECT_TRUE(SetPhysicsCollider(world, ground, Collider::CreateTerrain(terrain)));
        world.AddComponent<PhysicsStatic>(ground);
        AddBox(float3(4.0f, 0.15f, 4.0f), float3(2.0f, 0.3f, 2.0f));  // a step to stand on

        std::vector<Entity> crowd;
        std::vector<float3> headings;
        for (int i = 0; i < 12; ++i) {
            const float a = float(i) * 2.39996f;
            crowd.push_back(AddCharacter(float3(std::cos(a) * float(2 + i % 5), 2.0f, std::sin(a) * float(2 + i % 5))));
            headings.push_back(float3(std::cos(a * 1.7f), 0.0f, std::sin(a * 1.7f)));
        }
        CharacterRestCache cache;
        Entity box, slider;
        Result result;
        const auto put = [&result](const float3& v) {
            for (int k = 0; k < 3; ++k) result.trace.push_back(std::bit_cast<uint32_t>(v[k]));
        };
        for (int tick = 0; tick < 420; ++tick) {
            // Beside where character 2 stands: a box appears, a moving box slides past, then both go.
            if (tick == 200) box = AddBox(Position(crowd[2]) + float3(0.9f, 0.5f, 0.0f), float3(0.6f, 1.0f, 0.6f));
            if (tick == 230) {
                slider = AddBox(Position(crowd[2]) + float3(-0.95f, 0.5f, -1.5f), float3(0.5f, 1.0f, 0.5f));
                world.RemoveComponent<PhysicsStatic>(slider);
            }
            if (slider != Entity::Null && tick < 290) world.GetComponentRW<LocalTransform>(slider).Position.z += 0.05f;
            if (tick == 300) world.DestroyEntity(box);
            if (tick == 310) world.DestroyEntity(slider);
            physics.Step(world);
            CharacterUpdateContext context;
            context.OnSystemUpdate(world, physics.GetCollisionWorld(), kDt, 0.0);
            if (cached) {
                int32_t maxIndex = 0;
                for (const Entity e : crowd) maxIndex = std::max(maxIndex, e.Index);
                cache.Prepare(maxIndex);
                context.RestCache = &cache;
            }
            for (size_t i = 0; i < crowd.size(); ++i) {
                // Walk, stand, walk again, each on its own beat; characters 0 and 1 walk into the
                // standing ones, and 5 never stops.
                const int phase = (tick + int(i) * 13) % 160;
                const bool walking = i == 5 || phase < 50 || ((i == 0 || i == 1) && tick > 150 && tick < 260);
                WalkControl control = walking ? Walk(i <= 1 && tick > 150 ? Position(crowd[2]) - Position(crowd[i]) + float3(0.01f, 0, 0)
                                                                          : headings[i])
                                              : WalkControl{};
                control.Move.y = 0.0f;
                if (glm::dot(control.Move, control.Move) > 0.0f) control.Move = glm::normalize(control.Move);
                control.Jump = walking && (tick + int(i) * 5) % 97 == 0;
                CharacterAspect a = CharacterAspect::Of(world, crowd[i]);
                if (gathered) a.Near = &near;
                UpdateOne(a, context, control);
                put(a.Transform.Position);
                put(a.Body.RelativeVelocity);
                put(a.Body.GroundHit.Normal);
                result.trace.push_back(uint32_t(a.Body.IsGrounded) | uint32_t(a.Body.GroundHit.Entity.Index) << 1);
                if (cached) {
                    const CharacterRestCache::Entry* rest = cache.Of(crowd[i]);
                    result.reused += rest->SameIn == cache.Update && rest->Probed ? 1 : 0;
                }
            }
        }
        return result;
    }
};

TEST(CharacterRestCache, StandingCharactersMoveBitForBitAsWhenEveryStepCasts) {
    RestRun plain, cached;
    const RestRun::Result casting = plain.Play(false);
    const RestRun::Result resting = cached.Play(true);
    ASSERT_EQ(casting.trace.size(), resting.trace.size());
    size_t firstDifference = casting.trace.size();
    for (size_t i = 0; i < casting.trace.size() && firstDifference == casting.trace.size(); ++i) {
        if (casting.trace[i] != resting.trace[i]) firstDifference = i;
    }
    EXPECT_EQ(firstDifference, casting.trace.size()) << "the runs part at word " << firstDifference << " (tick "
                                                     << firstDifference / (12 * 10) << ")";
    // The crowd must have stood long enough for the cache to answer, and often.
    EXPECT_GT(resting.reused, 12 * 420 / 5);
}

// Each character's queries answered from the bodies its first query gathered, with and without
// the rest cache, move the crowd bit for bit as walking the trees at every query does.
TEST(CharacterRestCache, QueriesFromGatheredBodiesMoveBitForBitAsTreeWalks) {
    RestRun plain, gathered, both;
    const RestRun::Result walking = plain.Play(false);
    for (const auto& [run, cached] : {std::pair{&gathered, false}, std::pair{&both, true}}) {
        SCOPED_TRACE(cached ? "with the rest cache" : "without the rest cache");
        const RestRun::Result fromList = run->Play(cached, true);
        ASSERT_EQ(walking.trace.size(), fromList.trace.size());
        size_t firstDifference = walking.trace.size();
        for (size_t i = 0; i < walking.trace.size() && firstDifference == walking.trace.size(); ++i) {
            if (walking.trace[i] != fromList.trace[i]) firstDifference = i;
        }
        EXPECT_EQ(firstDifference, walking.trace.size()) << "the runs part at word " << firstDifference;
        // Most of a step's queries were answered from the list its first query gathered.
        EXPECT_LT(run->Walks(), 12 * 420 * 2) << run->Walks();
    }
}

}  // namespace
}  // namespace bm::testing
