// Characters, their control and cameras updated across the workers end where a single thread leaves
// them: a jostling crowd with changing inputs, run serial and parallel, compared bit for bit.
#include "PlayerFixture.h"

#include "engine/ecs/Jobs.h"

#include <cstring>
#include <random>
#include <vector>

namespace game::testing {
namespace {

// A fixture used as a plain object, so that one test can hold two separate worlds. GoogleTest does
// not drive it, so TestBody is there only to make the type concrete, and Play calls SetUp itself.
struct CrowdRun : PlayerFixture {
    void TestBody() override {}

    // Copies of the components rather than references, so the results can be compared after both
    // runs are over.
    struct State {
        std::vector<bm::LocalTransform> feet;
        std::vector<bm::CharacterBody> bodies;
        std::vector<bm::float4x4> cameras;
        std::vector<OrbitCamera> orbits;
        std::vector<ThirdPersonCharacterControl> controls;
    };

    State Play(const int workers) {
        bm::Jobs::SetWorkerCount(workers);
        SetUp();
        // Pillars among the crowd so some characters step, slide and get pushed out.
        for (int i = 0; i < 6; ++i) AddBox(bm::float3(float(i % 3) * 4.0f - 4.0f, 0.5f, float(i / 3) * 4.0f - 2.0f), bm::float3(1.0f));
        // A fixed seed, with draws that never depend on simulation results, gives both runs the
        // same places and inputs. A draw made conditional on a character's state would let one
        // difference spread to every later input.
        std::mt19937 random(3);
        std::uniform_real_distribution<float> across(-6.0f, 6.0f);
        std::uniform_real_distribution<float> axis(-1.0f, 1.0f);
        std::vector<PlayerRig> rigs;
        for (int i = 0; i < 64; ++i) rigs.push_back(AddPlayer(bm::float3(across(random), 0.02f, across(random))));
        for (int tick = 0; tick < 90; ++tick) {
            for (const PlayerRig& rig : rigs) {
                ThirdPersonPlayerInputs inputs;
                inputs.MoveInput = bm::float2(axis(random), axis(random));
                // Drawn evenly from -1 to 1, this holds sprint about a quarter of the time; the
                // jump below, above 0.95, comes about once in 40 draws.
                inputs.SprintHeld = axis(random) > 0.5f;
                inputs.CameraLookInput = bm::float2(axis(random), axis(random) * 0.2f);
                if (axis(random) > 0.95f) inputs.JumpPressed.Set();
                world.SetComponent(rig.Player, inputs);
            }
            Tick();
        }
        State state;
        for (const PlayerRig& rig : rigs) {
            state.feet.push_back(world.GetComponent<bm::LocalTransform>(rig.Character));
            state.bodies.push_back(world.GetComponent<bm::CharacterBody>(rig.Character));
            state.cameras.push_back(world.GetComponent<bm::LocalToWorld>(rig.Camera).Value);
            state.orbits.push_back(world.GetComponent<OrbitCamera>(rig.Camera));
            state.controls.push_back(world.GetComponent<ThirdPersonCharacterControl>(rig.Character));
        }
        // Set back to 0 so the count chosen for this run does not stay for the tests that follow.
        bm::Jobs::SetWorkerCount(0);
        return state;
    }
};

// Stricter than ==: 0.0 and -0.0 differ, while NaNs with the same bits match. Use it on types
// without padding, whose bytes may differ between equal values; that is why the test compares
// field by field and leaves the flags to ==.
template <typename T>
bool SameBits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

TEST(ParallelCharacterUpdate, CrowdEndsBitForBitAsOnOneThread) {
    CrowdRun serial, parallel;
    const CrowdRun::State one = serial.Play(1);
    const CrowdRun::State many = parallel.Play(8);
    // Fatal on a mismatch, because the loop uses one index for both runs.
    ASSERT_EQ(one.feet.size(), many.feet.size());
    int moved = 0;
    for (size_t i = 0; i < one.feet.size(); ++i) {
        EXPECT_TRUE(SameBits(one.feet[i].Position, many.feet[i].Position) && SameBits(one.feet[i].Rotation, many.feet[i].Rotation))
            << "character " << i;
        // Velocity is compared as well as place, since a difference there may not have moved the
        // character yet.
        EXPECT_TRUE(SameBits(one.bodies[i].RelativeVelocity, many.bodies[i].RelativeVelocity)) << "character " << i;
        EXPECT_TRUE(SameBits(one.cameras[i], many.cameras[i])) << "camera " << i;
        const OrbitCamera& a = one.orbits[i];
        const OrbitCamera& b = many.orbits[i];
        EXPECT_TRUE(SameBits(a.PlanarForward, b.PlanarForward) && SameBits(a.PitchAngle, b.PitchAngle) &&
                    SameBits(a.TargetDistance, b.TargetDistance) && SameBits(a.ObstructedDistance, b.ObstructedDistance) &&
                    SameBits(a.ForwardDirection, b.ForwardDirection))
            << "orbit " << i;
        EXPECT_TRUE(SameBits(one.controls[i].MoveVector, many.controls[i].MoveVector) &&
                    SameBits(one.controls[i].RotationVector, many.controls[i].RotationVector) &&
                    one.controls[i].Sprint == many.controls[i].Sprint && one.controls[i].Jump == many.controls[i].Jump)
            << "control " << i;
        moved += glm::length(one.bodies[i].RelativeVelocity) > 0.5f ? 1 : 0;
    }
    // A crowd standing still would match on any number of workers, so more than half of the 64
    // must end faster than 0.5.
    EXPECT_GT(moved, 32) << "the crowd should be moving";
}

}  // namespace
}  // namespace game::testing
