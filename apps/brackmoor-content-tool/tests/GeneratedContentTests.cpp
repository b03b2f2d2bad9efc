// The generated humanoid animation and sounds, read back through the engine: the parameter
// contract, the state names the game tracks by hash, and the events and states the game's
// animation and sound code waits for.
#include "apps/brackmoor-content-tool/HumanoidAnimation.h"
#include "engine/animation/AnimationHash.h"
#include "engine/animation/AnimationLibrary.h"
#include "engine/animation/Animator.h"
#include "engine/audio/AudioClipLibrary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <vector>

namespace bm {
namespace {

// Drives the Character controller and the audio clips as the engine loads them from the source
// tree's content folder. The generators are not called, so a change to them shows here only after
// the content has been written again. An animation test sets parameters on an Animator, advances
// it with StepUntil in steps of a sixtieth of a second, and checks the states reached and the
// events gathered on the way. The animators of one test share the fixture's frame counter and
// event list, so the list is cleared wherever earlier events would spoil a count.
constexpr float kDt = 1.0f / 60.0f;
// These are fixed numbers, not hashes read from the controller, so a state whose hash changes
// fails the tests instead of being followed.
constexpr uint32_t kDanceState = 0xB0A346ECu;
constexpr uint32_t kVictimState = 0x71A6A713u;
constexpr uint32_t kAttackerState = 0xE36258CFu;
constexpr uint32_t kHookAttackState = 0x68B7A7D1u;

std::filesystem::path ContentRoot() {
    return std::filesystem::path(BM_SOURCE_DIR) / "content";
}

class CharacterAnimation : public ::testing::Test {
protected:
    // Relies on library_ being declared before controller_: members are built in declaration
    // order, and the controller is loaded through the library. The tests check the controller for
    // null before using it.
    CharacterAnimation() : library_(ContentRoot()), controller_(library_.LoadController("Character")) {}

    // Steps until `until` holds (at most `seconds`), collecting the events of every evaluation.
    bool StepUntil(Animator& a, float seconds, const std::function<bool(const Animator&)>& until) {
        for (float t = 0.0f; t < seconds; t += kDt) {
            // Each step takes a new frame number, and the update comes before the test of `until`,
            // so at least one step runs even if the condition already holds.
            a.Update(++frame_, kDt);
            // Copied before `until` can end the loop, so the events of the last step are counted
            // too.
            for (const AnimationEvent& e : a.Events()) events_.push_back(e);
            if (until(a)) return true;
        }
        return false;
    }
    // A negative intParameter, the default, counts events of that name whatever parameter they
    // carry.
    size_t CountEvents(const char* name, int intParameter = -1) const {
        return static_cast<size_t>(std::count_if(events_.begin(), events_.end(), [&](const AnimationEvent& e) {
            return e.NameHash == AnimationNameHash(name) && (intParameter < 0 || e.IntParameter == intParameter);
        }));
    }
    static bool InState(const Animator& a, uint32_t hash) { return a.CurrentStateInfo(0).NameHash == hash; }

    AnimationLibrary library_;
    std::shared_ptr<const AnimatorController> controller_;
    // Runs on through the whole test, across animators, and is not reset for a new one.
    uint64_t frame_ = 0;
    std::vector<AnimationEvent> events_;
};

TEST_F(CharacterAnimation, DeclaresTheNineteenParametersInOrderWithTheirTypes) {
    ASSERT_NE(controller_, nullptr);
    using T = AnimatorParameterType;
    const std::vector<std::pair<const char*, T>> expected = {
        {"Speed", T::Float},         {"Jump", T::Bool},         {"Grounded", T::Bool},    {"Crouch", T::Bool},
        {"InputX", T::Float},        {"InputY", T::Float},      {"IsIdle", T::Bool},      {"IsAiming", T::Bool},
        {"MotionSpeed", T::Float},   {"IsShooting", T::Bool},   {"Sprint", T::Bool},      {"IsDancing", T::Bool},
        {"DanceIndex", T::Float},    {"IsAttecking", T::Bool},  {"IsVictim", T::Bool},    {"FinisherIndex", T::Float},
        {"IsDead", T::Bool},         {"CombinedStates", T::Int}, {"HookAttack", T::Bool},
    };
    const auto params = controller_->Parameters();
    // Stops the test on a length mismatch, so that the loop below does not index past the shorter
    // list.
    ASSERT_EQ(params.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(params[i].Name, expected[i].first) << i;
        EXPECT_EQ(params[i].Default.Type, expected[i].second) << i;
    }
    // The second layer is the one the reload test reads with CurrentStateName(1).
    ASSERT_GE(controller_->Layers().size(), 2u);
    const Skeleton& sk = controller_->GetSkeleton();
    for (const char* chain : {"RightHandTwoBoneIK", "LeftHandTwoBoneIK"}) EXPECT_TRUE(sk.FindTwoBoneIK(chain)) << chain;
    for (const char* aim : {"HipsAimIK", "RightHandAimIK"}) EXPECT_TRUE(sk.FindAimIK(aim)) << aim;
    EXPECT_TRUE(sk.FindSocket("RightHandWeapon"));
}

TEST_F(CharacterAnimation, TrackedStatesCarryTheHashesTheGameCompares) {
    ASSERT_NE(controller_, nullptr);
    std::vector<uint32_t> hashes;
    // Only layer 0 is searched, the same layer InState looks at.
    for (const AnimatorState& s : controller_->Layers()[0].States) hashes.push_back(s.NameHash);
    for (const uint32_t h : {kDanceState, kVictimState, kAttackerState, kHookAttackState}) {
        EXPECT_NE(std::find(hashes.begin(), hashes.end(), h), hashes.end()) << std::hex << h;
    }
}

TEST_F(CharacterAnimation, RunningStepsLeftAndRightAndLandingThumps) {
    ASSERT_NE(controller_, nullptr);
    Animator a(controller_);
    a.SetFloat("Speed", 1.0f);
    a.SetFloat("InputY", 1.0f);
    // The condition is never true, so this runs the full two seconds just to gather events.
    StepUntil(a, 2.0f, [](const Animator&) { return false; });
    EXPECT_GE(CountEvents("OnFootstep", 1), 2u);
    EXPECT_GE(CountEvents("OnFootstep", 2), 2u);
    // Footsteps alternate.
    int last = 0;
    for (const AnimationEvent& e : events_) {
        // `last` starts at 0, which neither foot uses (they are 1 and 2). The loop looks at every
        // event, so another event fired during the run would fail it too if it repeated the
        // parameter before it.
        EXPECT_NE(e.IntParameter, last);
        last = e.IntParameter;
    }

    // Drops the running events, so that the landing is counted from an empty list.
    events_.clear();
    a.SetBool("Grounded", false);
    // Waits until the fall is really playing before the ground comes back, so that the landing
    // starts from the air.
    ASSERT_TRUE(StepUntil(a, 1.0f, [](const Animator& x) { return x.CurrentStateName() == "Fall"; }));
    a.SetBool("Grounded", true);
    ASSERT_TRUE(StepUntil(a, 1.0f, [](const Animator& x) { return x.CurrentStateName() == "Land"; }));
    // Gives the landing event time to fire after the state is entered, and a second one time to
    // show up.
    StepUntil(a, 0.2f, [](const Animator&) { return false; });
    EXPECT_EQ(CountEvents("OnLand", 3), 1u);
}

TEST_F(CharacterAnimation, EachDanceEndsWithOneCompletionEvent) {
    ASSERT_NE(controller_, nullptr);
    for (int dance = 0; dance < contenttool::kDanceCount; ++dance) {
        // A new animator for each dance, so that none starts from the state the previous dance
        // ended in.
        Animator a(controller_);
        events_.clear();
        a.SetBool("IsDancing", true);
        a.SetFloat("DanceIndex", static_cast<float>(dance));
        ASSERT_TRUE(StepUntil(a, 1.0f, [](const Animator& x) { return InState(x, kDanceState); })) << dance;
        // Negative means not seen yet; the loop below ends as soon as a time is stored.
        float completedAt = -1.0f;
        StepUntil(a, 5.0f, [&](const Animator& x) {
            for (const AnimationEvent& e : x.Events()) {
                // Events() is read here for the step just made, so the time stored is the one at
                // which the event came out.
                if (e.NameHash == AnimationNameHash("OnAnimationComplete")) completedAt = x.CurrentStateInfo().NormalizedTime;
            }
            return completedAt >= 0.0f;
        });
        // Stepping stops at the first completion, so this shows that none came earlier and that
        // the step held just one.
        EXPECT_EQ(CountEvents("OnAnimationComplete"), 1u) << dance;
        // An event can be seen up to one step late. A sixtieth of a second is less than 0.05 of
        // any state longer than a third of a second.
        EXPECT_NEAR(completedAt, 1.0f, 0.05f) << dance;
    }
}

TEST_F(CharacterAnimation, FinisherPairsPlayTogetherAndEndWhereTheGameLooksForTheEnd) {
    ASSERT_NE(controller_, nullptr);
    for (int index = 0; index < contenttool::kFinisherCount; ++index) {
        Animator victim(controller_);
        Animator attacker(controller_);
        victim.SetBool("IsVictim", true);
        victim.SetFloat("FinisherIndex", static_cast<float>(index));
        attacker.SetBool("IsAttecking", true);
        attacker.SetFloat("FinisherIndex", static_cast<float>(index));
        // The victim is stepped into its state first and the attacker after it, so the victim is
        // already some steps ahead when the shared loop starts.
        ASSERT_TRUE(StepUntil(victim, 1.0f, [](const Animator& x) { return InState(x, kVictimState); })) << index;
        ASSERT_TRUE(StepUntil(attacker, 1.0f, [](const Animator& x) { return InState(x, kAttackerState); })) << index;
        // Some evaluation lands in the end window around normalized time 1 on both.
        bool victimEnd = false;
        bool attackerEnd = false;
        // At most 400 steps, about 6.7 seconds, for both to reach the end window.
        for (int i = 0; i < 400 && !(victimEnd && attackerEnd); ++i) {
            victim.Update(++frame_, kDt);
            // Takes the number the victim's update has just raised, so both animators are
            // evaluated in the same frame.
            attacker.Update(frame_, kDt);
            // Or-ed in, because the two may pass through 0.95 to 1.05 on different steps. The
            // state is tested as well, since another state's time could also be near 1.
            victimEnd |= InState(victim, kVictimState) && std::abs(victim.CurrentStateInfo().NormalizedTime - 1.0f) < 0.05f;
            attackerEnd |= InState(attacker, kAttackerState) && std::abs(attacker.CurrentStateInfo().NormalizedTime - 1.0f) < 0.05f;
        }
        EXPECT_TRUE(victimEnd && attackerEnd) << index;
        victim.SetBool("IsVictim", false);
        // With IsVictim off and IsDead on the victim has to go to Death, while the attacker below
        // returns to running once its own flag is off.
        victim.SetBool("IsDead", true);
        EXPECT_TRUE(StepUntil(victim, 1.0f, [](const Animator& x) { return x.CurrentStateName() == "Death"; })) << index;
        attacker.SetBool("IsAttecking", false);
        EXPECT_TRUE(StepUntil(attacker, 1.0f, [](const Animator& x) { return x.CurrentStateName() == "Run Blend Tree"; }));
    }
}

TEST_F(CharacterAnimation, HookAttackAndReloadsReachTheirStates) {
    ASSERT_NE(controller_, nullptr);
    Animator a(controller_);
    a.SetBool("HookAttack", true);
    ASSERT_TRUE(StepUntil(a, 1.0f, [](const Animator& x) { return InState(x, kHookAttackState); }));
    // Cleared as soon as the state is reached; the start and completion events must still each
    // come once by the time running resumes.
    a.SetBool("HookAttack", false);
    ASSERT_TRUE(StepUntil(a, 2.0f, [](const Animator& x) { return x.CurrentStateName() == "Run Blend Tree"; }));
    EXPECT_EQ(CountEvents("OnHookAttackStarted"), 1u);
    EXPECT_EQ(CountEvents("OnHookAttackComplete"), 1u);

    a.SetInt("CombinedStates", 5);
    EXPECT_TRUE(StepUntil(a, 1.0f, [](const Animator& x) { return x.CurrentStateName(1) == "Reload"; }));
    a.SetBool("Crouch", true);
    // Crouching moves both layers: the upper one to its crouched reload here, the base one to its
    // crouch tree on the next line.
    EXPECT_TRUE(StepUntil(a, 1.0f, [](const Animator& x) { return x.CurrentStateName(1) == "Crouch Reload"; }));
    EXPECT_TRUE(StepUntil(a, 1.0f, [](const Animator& x) { return x.CurrentStateName(0) == "Crouch Blend Tree"; }));
    a.SetInt("CombinedStates", 0);
    EXPECT_TRUE(StepUntil(a, 1.0f, [](const Animator& x) { return x.CurrentStateName(1) == "Aim"; }));
}

TEST(GeneratedSounds, EveryClipLoadsAndTheFolderStaysSmall) {
    AudioClipLibrary library(ContentRoot());
    for (const char* name : {"weapons/RifleShot", "weapons/MachineGunShot", "weapons/SniperShot", "weapons/LaserShot",
                             "weapons/GrenadeThrow", "weapons/RocketLaunch", "weapons/Explosion", "weapons/ReloadStart",
                             "weapons/ReloadEnd", "player/Footstep1", "player/Footstep2", "player/Land", "ui/Click",
                             "ui/Scroll"}) {
        const auto clip = library.Load(name);
        ASSERT_NE(clip, nullptr) << name;
        // The shortest clip, ui/Scroll at 0.03 s, has 661 samples.
        EXPECT_GT(clip->Samples.size(), 100u) << name;
        // Compares by size without sign, so the element found may be negative; the outer abs makes
        // it the peak.
        const float peak = std::abs(*std::max_element(clip->Samples.begin(), clip->Samples.end(),
                                                       [](float x, float y) { return std::abs(x) < std::abs(y); }));
        // The lowest peak asked for is ui/Scroll's 0.35, which leaves a margin for 16-bit
        // rounding.
        EXPECT_GT(peak, 0.3f) << name;
        EXPECT_LE(peak, 1.0f) << name;
    }
    std::uintmax_t total = 0;
    // Counts every file in the folder, also those not named above. The clips listed come to 4.45
    // s, about 196 kB.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(ContentRoot() / "audio")) {
        if (entry.is_regular_file()) total += entry.file_size();
    }
    EXPECT_LT(total, 2u * 1024u * 1024u);
}

}  // namespace
}  // namespace bm
