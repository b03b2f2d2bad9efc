// The animator against a small test controller: transitions, exit times and cross-fade weights
// over time, the layer-0 query, events per evaluation, parameters, blend trees, layers, sockets.
#include "engine/animation/Animator.h"

#include "engine/animation/AnimationHash.h"
#include "engine/animation/tests/AnimationTestSupport.h"
#include "engine/core/Log.h"
#include "engine/core/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

namespace bm {
namespace {

using testing::AnimationFixtureRoot;
using testing::ExpectNear3;

// Binary-exact step, so normalized times land exactly on exit times.
constexpr float kDt = 0.125f;

class AnimatorTest : public ::testing::Test {
protected:
    AnimatorTest() : library_(AnimationFixtureRoot()) {
        controller_ = library_.LoadController("Test");
    }
    Animator Make() const { return Animator(controller_); }

    AnimationLibrary library_;
    std::shared_ptr<const AnimatorController> controller_;
};


void Step(Animator& a, uint64_t& frameIndex, int count = 1) {
    for (int i = 0; i < count; ++i) ASSERT_TRUE(a.Update(++frameIndex, kDt));
}

TEST_F(AnimatorTest, ExitTimeStartsACrossFadeWhoseWeightRisesOverItsDuration) {
    ASSERT_NE(controller_, nullptr);
    Animator a = Make();
    const uint32_t start = AnimationNameHash("Start");
    const uint32_t move = AnimationNameHash("Move");
    struct Row {
        int update;
        uint32_t hash;
        float normalizedTime;
        uint32_t next;
        float weight;
    };
    // Start's clip lasts 1 s; the transition waits for normalized time 1 and fades over 0.25 s.
    // Move's blend at Speed 0 is the 0.5 s loop, so it gains 0.25 per update once it plays.
    const std::vector<Row> rows = {
        {1, start, 0.125f, 0, 0.0f},  {7, start, 0.875f, 0, 0.0f},     {8, start, 1.0f, move, 0.0f},
        {9, start, 1.125f, move, 0.5f}, {10, move, 0.5f, 0, 0.0f},     {11, move, 0.75f, 0, 0.0f},
    };
    uint64_t f = 0;
    int done = 0;
    for (const Row& row : rows) {
        Step(a, f, row.update - done);
        done = row.update;
        const AnimatorStateInfo info = a.CurrentStateInfo(0);
        EXPECT_EQ(info.NameHash, row.hash) << "update " << row.update;
        EXPECT_FLOAT_EQ(info.NormalizedTime, row.normalizedTime) << "update " << row.update;
        EXPECT_EQ(info.NextNameHash, row.next) << "update " << row.update;
        EXPECT_FLOAT_EQ(info.TransitionWeight, row.weight) << "update " << row.update;
    }
    EXPECT_EQ(a.CurrentStateName(0), "Move");
}

TEST_F(AnimatorTest, ConditionsPickTransitionsAndAnyStateComesFirst) {
    ASSERT_NE(controller_, nullptr);
    Animator a = Make();
    uint64_t f = 0;
    Step(a, f, 10);
    ASSERT_EQ(a.CurrentStateName(), "Move");

    // A bool condition with no fade switches in the same update.
    ASSERT_TRUE(a.SetBool("Go", true));
    Step(a, f);
    EXPECT_EQ(a.CurrentStateName(), "Start");
    EXPECT_FLOAT_EQ(a.CurrentStateInfo().NormalizedTime, 0.0f);
    ASSERT_TRUE(a.SetBool("Go", false));

    // Int thresholds: 2 is not greater than 2; 3 is, from any state, and not again from itself.
    ASSERT_TRUE(a.SetInt("Count", 2));
    Step(a, f);
    EXPECT_EQ(a.CurrentStateName(), "Start");
    ASSERT_TRUE(a.SetInt("Count", 3));
    Step(a, f);
    EXPECT_EQ(a.CurrentStateName(), "Counted");
    Step(a, f, 3);
    EXPECT_EQ(a.CurrentStateName(), "Counted");
    EXPECT_FLOAT_EQ(a.CurrentStateInfo().NormalizedTime, 0.75f);
    ASSERT_TRUE(a.SetInt("Count", 0));
    Step(a, f);
    EXPECT_EQ(a.CurrentStateName(), "Move");
}

TEST_F(AnimatorTest, SpeedParameterScalesPlaybackRate) {
    ASSERT_NE(controller_, nullptr);
    Animator a = Make();
    ASSERT_TRUE(a.SetFloat("Rate", 2.0f));
    uint64_t f = 0;
    Step(a, f);
    EXPECT_FLOAT_EQ(a.CurrentStateInfo().NormalizedTime, 0.25f);
    ASSERT_TRUE(a.SetFloat("Rate", 0.0f));
    Step(a, f);
    EXPECT_FLOAT_EQ(a.CurrentStateInfo().NormalizedTime, 0.25f);
}

TEST_F(AnimatorTest, EventsArriveInTheEvaluationThatCrossesThemAndOnlyThere) {
    ASSERT_NE(controller_, nullptr);
    Animator a = Make();
    const AnimationEvent step{AnimationNameHash("Step"), 0.0f, 1, 0};
    const AnimationEvent done{AnimationNameHash("Done"), 0.5f, 0, AnimationNameHash("end")};
    const AnimationEvent foot{AnimationNameHash("Foot"), 0.0f, 1, 0};
    // Rise: Step at 0.25 s, Done at its end (1 s). Move starts fading in at update 9 and its
    // 0.5 s loop has a Foot event at its start: at entry and again after each full pass.
    const std::vector<std::vector<AnimationEvent>> expected = {
        {}, {step}, {}, {}, {}, {}, {}, {done}, {foot}, {}, {}, {foot}, {}, {}, {}, {foot},
    };
    uint64_t f = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        Step(a, f);
        const auto events = a.Events();
        EXPECT_EQ(std::vector<AnimationEvent>(events.begin(), events.end()), expected[i]) << "update " << i + 1;
    }
}

TEST_F(AnimatorTest, SecondUpdateInOneFrameDoesNothing) {
    ASSERT_NE(controller_, nullptr);
    Animator a = Make();
    ASSERT_TRUE(a.Update(1, kDt));
    ASSERT_TRUE(a.Update(2, kDt));
    ASSERT_EQ(a.Events().size(), 1u);  // Step at 0.25 s
    EXPECT_FALSE(a.Update(2, kDt));
    EXPECT_FLOAT_EQ(a.CurrentStateInfo().NormalizedTime, 0.25f);
    EXPECT_EQ(a.Events().size(), 1u);
    EXPECT_EQ(a.LastUpdatedFrame(), 2u);
}

TEST_F(AnimatorTest, ParametersByIndexAndNameAreTypeChecked) {
    ASSERT_NE(controller_, nullptr);
    Animator a = Make();
    ASSERT_EQ(a.Parameters().size(), 6u);
    EXPECT_EQ(a.ParameterIndex("Count"), 2u);
    EXPECT_EQ(a.ParameterIndex(AnimationNameHash("Rate")), 3u);
    EXPECT_FLOAT_EQ(a.Parameters()[3].Float, 1.0f);  // the declared default
    EXPECT_TRUE(a.SetFloat(0, 0.5f));
    EXPECT_FLOAT_EQ(a.Parameter(0)->Float, 0.5f);
    EXPECT_FALSE(a.SetBool(0, true));    // Speed is a float
    EXPECT_FALSE(a.SetFloat(1, 1.0f));   // Go is a bool
    EXPECT_FALSE(a.SetInt(6, 1));        // past the end
    EXPECT_FALSE(a.SetFloat("Nope", 1.0f));
    EXPECT_FALSE(a.Parameter(6).has_value());
    EXPECT_FALSE(a.Parameters()[1].Bool);
}

TEST_F(AnimatorTest, BlendTreesMixClipsByTheirParameters) {
    ASSERT_NE(controller_, nullptr);
    Animator a = Make();
    uint64_t f = 0;
    Step(a, f, 10);
    ASSERT_EQ(a.CurrentStateName(), "Move");
    // Root x: Slow puts it at 0, Fast at 2. Speed 1 with InputY 1 is Fast alone (a 2D child hit
    // exactly); Speed 0.5 halves that; InputX 1 picks the 2D tree's Slow child.
    struct Case {
        float speed, x, y, rootX;
    };
    for (const Case c : {Case{0.0f, 0.0f, 1.0f, 0.0f}, Case{1.0f, 0.0f, 1.0f, 2.0f}, Case{0.5f, 0.0f, 1.0f, 1.0f},
                         Case{1.0f, 1.0f, 0.0f, 0.0f}, Case{1.0f, 0.5f, 0.5f, 1.0f}}) {
        a.SetFloat("Speed", c.speed);
        a.SetFloat("InputX", c.x);
        a.SetFloat("InputY", c.y);
        Step(a, f);
        EXPECT_NEAR(a.LocalPose()[0].Translation.x, c.rootX, 1e-5f) << c.speed << " " << c.x << " " << c.y;
    }
    // Blended states run at the weighted duration: Speed 0.5 with Fast (1 s) and Slow (0.5 s).
    a.SetFloat("Speed", 0.5f);
    a.SetFloat("InputX", 0.0f);
    a.SetFloat("InputY", 1.0f);
    const float before = a.CurrentStateInfo().NormalizedTime;
    Step(a, f);
    EXPECT_NEAR(a.CurrentStateInfo().NormalizedTime - before, kDt / 0.75f, 1e-5f);
}

TEST_F(AnimatorTest, ClipKeysInterpolateAndHoldTheEndOfANonLoopingClip) {
    ASSERT_NE(controller_, nullptr);
    Animator a = Make();
    uint64_t f = 0;
    Step(a, f, 3);
    ExpectNear3(a.LocalPose()[0].Translation, float3(0.0f, 0.375f, 0.0f));
    const AnimationClip& rise = controller_->Clip(0);
    std::vector<JointPose> pose = controller_->GetSkeleton().BindPose();
    rise.Sample(1.5f, pose);
    ExpectNear3(pose[0].Translation, float3(0.0f, 1.0f, 0.0f));
}

TEST_F(AnimatorTest, UpperLayerBlendsOnlyItsMaskedJointsByItsWeight) {
    ASSERT_NE(controller_, nullptr);
    Animator a = Make();
    uint64_t f = 0;
    Step(a, f);
    const auto lowerAngle = [&a] { return math::degrees(math::angle(a.LocalPose()[2].Rotation, quaternion::identity())); };
    EXPECT_NEAR(lowerAngle(), 45.0f, 1e-3f);
    // Upper is outside the mask: the clip's rotation of it never shows.
    EXPECT_NEAR(math::angle(a.LocalPose()[1].Rotation, quaternion::identity()), 0.0f, 1e-5f);
    a.SetLayerWeight(1, 1.0f);
    Step(a, f);
    EXPECT_NEAR(lowerAngle(), 90.0f, 1e-3f);
    a.SetLayerWeight(1, 0.0f);
    Step(a, f);
    EXPECT_NEAR(lowerAngle(), 0.0f, 1e-3f);
    a.SetLayerWeight(1, 7.0f);
    EXPECT_FLOAT_EQ(a.LayerWeight(1), 1.0f);
}

TEST_F(AnimatorTest, SocketsFollowTheirJointAndBindPoseSkinsToIdentity) {
    ASSERT_NE(controller_, nullptr);
    Animator a = Make();
    uint64_t f = 0;
    Step(a, f, 7);  // the eighth update takes Rise to its end: the root lifted by 1
    a.SetLayerWeight(1, 0.0f);
    Step(a, f);
    const auto grip = controller_->GetSkeleton().FindSocket("Grip");
    ASSERT_TRUE(grip.has_value());
    ExpectNear3(math::translation(a.SocketTransform(*grip)), float3(0.0f, 4.1f, 0.0f));

    Animator still(controller_);
    still.SetLayerWeight(1, 0.0f);
    std::vector<float4x4> skin(controller_->GetSkeleton().JointCount());
    still.ComputeSkinningMatrices(skin);
    for (const float4x4& m : skin) {
        for (int c = 0; c < 4; ++c) {
            for (int r = 0; r < 4; ++r) EXPECT_NEAR(m[c][r], c == r ? 1.0f : 0.0f, 1e-5f);
        }
    }
}

// Without the pose an animator must still take every transition, fade and event of one with it,
// bit for bit, through parameter changes, layer weights and a copy made halfway; only its pose
// stays where it was.
TEST_F(AnimatorTest, WithoutThePoseStatesFadesAndEventsMatchAFullEvaluation) {
    ASSERT_NE(controller_, nullptr);
    Animator full = Make();
    Animator statesOnly = Make();
    statesOnly.SetPoseEvaluated(false);
    const std::vector<float4x4> bind(statesOnly.ModelTransforms().begin(), statesOnly.ModelTransforms().end());
    struct Change {
        int update;
        const char* name;
        float value;  // bools and ints by their number
    };
    const std::vector<Change> changes = {
        {3, "Speed", 0.7f}, {9, "InputX", 0.4f}, {11, "Go", 1.0f},   {12, "Go", 0.0f},    {14, "Count", 3.0f},
        {15, "Rate", 1.5f}, {18, "Count", 0.0f}, {20, "Speed", 2.0f}, {24, "InputY", -0.6f}, {27, "Rate", 0.0f},
    };
    uint64_t f = 0;
    size_t next = 0;
    for (int update = 1; update <= 40; ++update) {
        for (; next < changes.size() && changes[next].update == update; ++next) {
            for (Animator* a : {&full, &statesOnly}) {
                const Change& c = changes[next];
                const bool set = a->SetFloat(c.name, c.value) || a->SetInt(c.name, int32_t(c.value)) || a->SetBool(c.name, c.value != 0.0f);
                ASSERT_TRUE(set) << c.name;
            }
        }
        if (update == 6 || update == 16) {
            full.SetLayerWeight(1, update == 6 ? 0.0f : 1.0f);
            statesOnly.SetLayerWeight(1, update == 6 ? 0.0f : 1.0f);
        }
        if (update == 20) statesOnly = Animator(statesOnly);
        ASSERT_TRUE(full.Update(++f, kDt));
        ASSERT_TRUE(statesOnly.Update(f, kDt));
        for (size_t layer = 0; layer < full.LayerCount(); ++layer) {
            const AnimatorStateInfo a = full.CurrentStateInfo(layer);
            const AnimatorStateInfo b = statesOnly.CurrentStateInfo(layer);
            EXPECT_EQ(a.NameHash, b.NameHash) << "update " << update << " layer " << layer;
            EXPECT_EQ(std::memcmp(&a.NormalizedTime, &b.NormalizedTime, sizeof(float)), 0) << "update " << update << " layer " << layer;
            EXPECT_EQ(a.NextNameHash, b.NextNameHash) << "update " << update << " layer " << layer;
            EXPECT_EQ(std::memcmp(&a.TransitionWeight, &b.TransitionWeight, sizeof(float)), 0) << "update " << update;
        }
        EXPECT_EQ(std::vector<AnimationEvent>(full.Events().begin(), full.Events().end()),
                  std::vector<AnimationEvent>(statesOnly.Events().begin(), statesOnly.Events().end()))
            << "update " << update;
    }
    EXPECT_FALSE(statesOnly.PoseEvaluated()) << "a copy keeps the setting";
    EXPECT_EQ(std::memcmp(statesOnly.ModelTransforms().data(), bind.data(), bind.size() * sizeof(float4x4)), 0);
    EXPECT_NE(std::memcmp(full.ModelTransforms().data(), bind.data(), bind.size() * sizeof(float4x4)), 0) << "the full one moved";
}

TEST(AnimationLibraryTest, MalformedContentIsRefusedWithAMessage) {
    // Each case is a controller file that must not load; the message names what is wrong.
    struct Case {
        const char* json;
        const char* message;
    };
    const std::vector<Case> cases = {
        {R"({"name":"X","skeleton":"Arm","layers":[{"name":"L","defaultState":"Nope","states":[{"name":"A","motion":{"clip":"Slow"}}]}]})", "unknown state Nope"},
        {R"({"name":"X","skeleton":"Arm","parameters":[{"name":"P","type":"float"}],"layers":[{"name":"L","defaultState":"A","states":[{"name":"A","motion":{"clip":"Slow"}}],"transitions":[{"from":"A","to":"A","conditions":[{"parameter":"P","mode":"If"}]}]}]})", "mode does not suit its type"},
        {R"({"name":"X","skeleton":"Arm","layers":[{"name":"L","defaultState":"A","states":[{"name":"A","motion":{"clip":"Missing"}}]}]})", "could not be loaded"},
        {R"({"name":"X","skeleton":"Nope","layers":[]})", "skeleton Nope"},
        {R"({"name":"X","skeleton":"Arm","parameters":[{"name":"P","type":"double"}],"layers":[]})", "expected float, int or bool"},
        {R"({"name":"X","skeleton":"Arm","parameters":[{"name":"S","type":"float"}],"layers":[{"name":"L","defaultState":"A","states":[{"name":"A","motion":{"blendTree":"1D","parameter":"S","children":[{"threshold":1,"clip":"Slow"},{"threshold":1,"clip":"Fast"}]}}]}]})", "thresholds must increase"},
        {R"({"name": )", "not valid JSON"},
    };
    std::string pattern = (std::filesystem::temp_directory_path() / "bm-anim-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path root = pattern;
    std::filesystem::create_directories(root / "animation/controllers");
    std::filesystem::copy(AnimationFixtureRoot() / "animation/skeletons", root / "animation/skeletons");
    std::filesystem::copy(AnimationFixtureRoot() / "animation/clips", root / "animation/clips");
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string name = "Bad" + std::to_string(i);
        std::ofstream(root / "animation/controllers" / (name + ".json")) << cases[i].json;
        AnimationLibrary library(root);
        LogCapture log;
        EXPECT_EQ(library.LoadController(name), nullptr) << cases[i].json;
        EXPECT_TRUE(log.Contains(cases[i].message)) << cases[i].json;
    }
    AnimationLibrary library(root);
    LogCapture log;
    EXPECT_EQ(library.LoadController("../clips/Slow"), nullptr);
    EXPECT_TRUE(log.Contains("Invalid controllers name"));
    std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace bm
