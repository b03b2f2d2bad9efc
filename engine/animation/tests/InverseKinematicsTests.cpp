// Two-bone IK reaching, clamping and bending toward its hint; aim IK turning a joint's axis onto a
// target; both through the animator with their weights.
#include "engine/animation/AimIK.h"
#include "engine/animation/Animator.h"
#include "engine/animation/ModelSpace.h"
#include "engine/animation/TwoBoneIK.h"
#include "engine/animation/tests/AnimationTestSupport.h"

#include <gtest/gtest.h>

namespace bm {
namespace {

using testing::AnimationFixtureRoot;
using testing::ExpectNear3;

// Runs the IK solvers on the fixture skeleton "Arm" and checks where the joints end up rather than
// the rotations written. A test copies the bind pose, a straight vertical arm, and a solver
// rewrites its local rotations in place. PositionOf then rebuilds model-space positions from those
// rotations, so a wrong parent-space conversion shows up as a misplaced hand. The last test takes
// the same solve through an Animator, whose settings must be filled in before Update.
class InverseKinematicsTest : public ::testing::Test {
protected:
    InverseKinematicsTest() : library_(AnimationFixtureRoot()), skeleton_(library_.LoadSkeleton("Arm")) {}

    // The joint name must exist in the skeleton, because the lookup result is dereferenced
    // unchecked.
    float3 PositionOf(const std::vector<JointPose>& pose, const char* joint) const {
        return ModelSpaceOf(*skeleton_, pose, *skeleton_->FindJoint(joint)).Position;
    }

    // Must stay declared before skeleton_: members initialise in declaration order, and skeleton_
    // is loaded through it.
    AnimationLibrary library_;
    std::shared_ptr<const Skeleton> skeleton_;
};

TEST_F(InverseKinematicsTest, TwoBoneReachesAReachableTargetKeepingBoneLengths) {
    ASSERT_NE(skeleton_, nullptr);
    // The targets lie about 1.41, 1.5 and 0.94 from Upper, inside the 0 to 2 span of two unit
    // bones, so the reach clamp leaves them alone and the hand should land on them.
    const TwoBoneIKChain& chain = skeleton_->TwoBoneIKChains()[0];
    // Upper sits at (0, 1, 0) with two bones of length 1.
    for (const float3 target : {float3(1.0f, 2.0f, 0.0f), float3(0.0f, 1.0f, 1.5f), float3(-0.3f, 0.2f, 0.4f)}) {
        // Each target needs a fresh pose, since the solver starts from the pose it is given and
        // overwrites it.
        std::vector<JointPose> pose = skeleton_->BindPose();
        TwoBoneIKSettings s;
        s.Target = target;
        s.Hint = float3(0.0f, 2.0f, -1.0f);
        s.PositionWeight = 1.0f;
        s.HintWeight = 1.0f;
        SolveTwoBoneIK(*skeleton_, chain, s, pose);
        ExpectNear3(PositionOf(pose, "Hand"), target, 1e-3f);
        // Checks that the solve only rotates joints: both bones keep their length of 1.
        EXPECT_NEAR(math::distance(PositionOf(pose, "Upper"), PositionOf(pose, "Lower")), 1.0f, 1e-4f);
        EXPECT_NEAR(math::distance(PositionOf(pose, "Lower"), PositionOf(pose, "Hand")), 1.0f, 1e-4f);
    }
}

TEST_F(InverseKinematicsTest, TwoBoneBendsTowardTheHint) {
    ASSERT_NE(skeleton_, nullptr);
    for (const float hintZ : {1.0f, -1.0f}) {
        std::vector<JointPose> pose = skeleton_->BindPose();
        TwoBoneIKSettings s;
        // The target is 1 from Upper, so bones and reach form an equilateral triangle: cosRoot is
        // 0.5, sinRoot about 0.866, and the elbow lands at (0, 1.5, ±0.866).
        s.Target = float3(0.0f, 2.0f, 0.0f);
        s.Hint = float3(0.0f, 1.5f, hintZ);
        s.PositionWeight = 1.0f;
        s.HintWeight = 1.0f;
        SolveTwoBoneIK(*skeleton_, skeleton_->TwoBoneIKChains()[0], s, pose);
        const float3 elbow = PositionOf(pose, "Lower");
        // Multiplying by the hint's sign lets one bound cover both sides; 0.8 sits just under the
        // expected 0.866.
        EXPECT_GT(elbow.z * hintZ, 0.8f) << hintZ;
        EXPECT_NEAR(elbow.x, 0.0f, 1e-4f);
    }
}

TEST_F(InverseKinematicsTest, TwoBoneClampsAnUnreachableTargetAlongItsDirection) {
    ASSERT_NE(skeleton_, nullptr);
    std::vector<JointPose> pose = skeleton_->BindPose();
    TwoBoneIKSettings s;
    s.Target = float3(0.0f, 1.0f, 5.0f);  // 5 away, the arm spans 2
    s.PositionWeight = 1.0f;
    SolveTwoBoneIK(*skeleton_, skeleton_->TwoBoneIKChains()[0], s, pose);
    const float3 hand = PositionOf(pose, "Hand");
    // The reach is clamped to 2 minus a 1e-4 margin, so the hand stops near z = 1.9999, within the
    // tolerance.
    ExpectNear3(hand, float3(0.0f, 1.0f, 2.0f), 1e-2f);
    EXPECT_LE(math::distance(PositionOf(pose, "Upper"), hand), 2.0f);
    for (const JointPose& j : pose) EXPECT_TRUE(std::isfinite(j.Rotation.value.w));

    // A target on the shoulder itself folds the arm without producing NaNs.
    std::vector<JointPose> folded = skeleton_->BindPose();
    // At zero distance the solver takes its direction from the animated hand, straight up. That is
    // parallel to the arm, so the pole falls back to a cross product, and the hand stops 1e-4 from
    // the shoulder.
    s.Target = float3(0.0f, 1.0f, 0.0f);
    SolveTwoBoneIK(*skeleton_, skeleton_->TwoBoneIKChains()[0], s, folded);
    EXPECT_LT(math::distance(PositionOf(folded, "Hand"), s.Target), 0.01f);
}

TEST_F(InverseKinematicsTest, WeightsBlendBetweenAnimatedAndSolved) {
    ASSERT_NE(skeleton_, nullptr);
    const TwoBoneIKChain& chain = skeleton_->TwoBoneIKChains()[0];
    std::vector<JointPose> pose = skeleton_->BindPose();
    TwoBoneIKSettings s;
    s.Target = float3(1.0f, 2.0f, 0.0f);
    s.TargetRotation = quaternion::RotateY(math::HALF_PI);
    // With position and rotation weights both 0 the solver returns early, so the target rotation
    // set above has no effect.
    SolveTwoBoneIK(*skeleton_, chain, s, pose);  // all weights 0
    ExpectNear3(PositionOf(pose, "Hand"), float3(0.0f, 3.0f, 0.0f));

    // Half position weight aims at the midpoint of the animated hand and the target.
    s.PositionWeight = 0.5f;
    // At weight 0 the hint below is ignored and the bend comes from the animated elbow.
    s.HintWeight = 0.0f;
    s.Hint = float3(0.0f, 2.0f, 1.0f);
    SolveTwoBoneIK(*skeleton_, chain, s, pose);
    // Halfway between the animated hand (0, 3, 0) and the target (1, 2, 0).
    ExpectNear3(PositionOf(pose, "Hand"), float3(0.5f, 2.5f, 0.0f), 1e-3f);

    s.RotationWeight = 1.0f;
    // Solves on top of the previous result, so the hand moves halfway again; only its rotation is
    // checked here.
    SolveTwoBoneIK(*skeleton_, chain, s, pose);
    const quaternion handModel = ModelSpaceOf(*skeleton_, pose, *skeleton_->FindJoint("Hand")).Rotation;
    EXPECT_NEAR(math::angle(handModel, s.TargetRotation), 0.0f, 1e-3f);
}

TEST_F(InverseKinematicsTest, AimTurnsTheAxisOntoTheTargetByWeight) {
    ASSERT_NE(skeleton_, nullptr);
    const AimIKJoint& aim = skeleton_->AimIKJoints()[0];  // Upper, axis +Y
    // The last target lies straight below Upper, exactly opposite the +Y axis, where the two
    // directions alone do not fix a turning axis.
    for (const float3 target : {float3(1.0f, 1.0f, 0.0f), float3(0.0f, 0.0f, -3.0f), float3(0.0f, -5.0f, 0.0f)}) {
        std::vector<JointPose> pose = skeleton_->BindPose();
        SolveAimIK(*skeleton_, aim, AimIKSettings{target, 1.0f}, pose);
        const float3 upper = PositionOf(pose, "Upper");
        // In the bind pose the arm is straight along +Y, so the direction from Upper to Hand shows
        // where the aim axis points.
        const float3 along = math::normalize(PositionOf(pose, "Hand") - upper);
        ExpectNear3(along, math::normalize(target - upper), 1e-4f);
    }
    std::vector<JointPose> half = skeleton_->BindPose();
    SolveAimIK(*skeleton_, aim, AimIKSettings{float3(1.0f, 1.0f, 0.0f), 0.5f}, half);
    const float3 along = math::normalize(PositionOf(half, "Hand") - PositionOf(half, "Upper"));
    // The full turn from +Y to +X is 90 degrees, so weight 0.5 gives 45.
    EXPECT_NEAR(math::degrees(std::acos(math::dot(along, math::up()))), 45.0f, 1e-2f);

    // Nothing to aim at: the animated rotation stays, whatever the weight.
    std::vector<JointPose> untouched = skeleton_->BindPose();
    AimIKSettings noTarget{float3(1.0f, 1.0f, 0.0f), 1.0f};
    noTarget.HasTarget = false;
    SolveAimIK(*skeleton_, aim, noTarget, untouched);
    ExpectNear3(PositionOf(untouched, "Hand"), PositionOf(skeleton_->BindPose(), "Hand"), 1e-6f);
}

TEST_F(InverseKinematicsTest, AnimatorAppliesIKAfterBlendingAndSocketsFollow) {
    const auto controller = library_.LoadController("Test");
    ASSERT_NE(controller, nullptr);
    Animator a(controller);
    a.SetLayerWeight(1, 0.0f);
    ASSERT_EQ(a.TwoBoneIKCount(), 1u);
    ASSERT_EQ(a.AimIKCount(), 1u);
    // Held by reference so that the edits below reach the animator's own settings.
    TwoBoneIKSettings& ik = a.TwoBoneIK(0);
    ik.Target = float3(1.0f, 2.0f, 0.0f);
    ik.PositionWeight = 1.0f;
    // A zero time step still evaluates the pose and applies IK.
    ASSERT_TRUE(a.Update(1, 0.0f));  // Rise at time 0: the root at the origin
    const size_t hand = *controller->GetSkeleton().FindJoint("Hand");
    ExpectNear3(math::translation(a.ModelTransforms()[hand]), float3(1.0f, 2.0f, 0.0f), 1e-3f);
    const float4x4 grip = a.SocketTransform(*controller->GetSkeleton().FindSocket("Grip"));
    // Only the distance is checked, since the socket's offset of 0.1 turns with the hand.
    EXPECT_NEAR(math::distance(math::translation(grip), float3(1.0f, 2.0f, 0.0f)), 0.1f, 1e-3f);
}

}  // namespace
}  // namespace bm
