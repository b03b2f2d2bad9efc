// Character animation parameters: the walk speed rule, the 19 values written by position into the
// game's own controller, their mirror, and animators the system cannot drive; a crowd written on the
// workers leaves the mirror as one pass in query order would.
#include "engine/animation/AnimationHash.h"
#include "engine/animation/AnimationLibrary.h"
#include "engine/ecs/Ecs.h"
#include "engine/ecs/Jobs.h"
#include "engine/net/GhostComponents.h"
#include "game/player/Health.h"
#include "game/match/PlayerFinisherState.h"
#include "game/match/ThirdPersonPlayerAnimationSystem.h"
#include "game/player/CharacterAnimator.h"
#include "game/player/ThirdPersonCharacterComponent.h"
#include "game/player/ThirdPersonCharacterControl.h"
#include "game/player/tests/AnimatorFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <random>
#include <vector>

namespace game {
namespace {

// The expected speeds are not a plain product of input length and multiplier: an input of length
// 0.5 expects 1.35, above the 1.0 of a full walk, and a full crouch expects 1.0 whether its
// multiplier is 0.5 or 0.
TEST(AnimationParameters, SpeedRule) {
    struct Case {
        const char* name;
        bm::float3 move;
        bool sprint, crouch;
        float sprintMultiplier, crouchMultiplier;
        float speed;
    };
    // The diagonal rows use (0.6, 0, 0.8) because 0.36 + 0.64 = 1, so they count as full input.
    // The rows along z have x at 0, so a rule that looked at one axis only would show up here.
    const Case cases[] = {
        {"no input", {0, 0, 0}, false, false, 2.0f, 0.5f, 0.0f},
        {"no input while sprinting", {0, 0, 0}, true, false, 2.0f, 0.5f, 0.0f},
        {"full walk, x not 0", {1, 0, 0}, false, false, 2.0f, 0.5f, 1.0f},
        {"full walk, diagonal", {0.6f, 0, 0.8f}, false, false, 2.0f, 0.5f, 1.0f},
        {"half walk", {0.5f, 0, 0}, false, false, 2.0f, 0.5f, 1.35f},
        {"sprint", {0, 0, 1}, true, false, 2.0f, 0.5f, 2.0f},
        {"walk along world z is a walk", {0, 0, 1}, false, false, 2.0f, 0.5f, 1.0f},
        {"crouch along world z", {0, 0, 1}, false, true, 2.0f, 0.5f, 1.0f},
        {"zero speed factor", {0.6f, 0, 0.8f}, false, true, 2.0f, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        const float speed =
            ThirdPersonPlayerAnimationSystem::Speed(c.move, c.sprint, c.crouch, c.sprintMultiplier, c.crouchMultiplier);
        // Checked apart from the value so that an infinity or NaN, most likely from the row with a
        // multiplier of 0, is reported as such and not just as a missed tolerance.
        EXPECT_TRUE(std::isfinite(speed)) << c.name;
        EXPECT_NEAR(speed, c.speed, 1e-5f) << c.name;
    }
}

// Holds one full set of inputs for a single character plus the animator and mirror they are
// written to. Tests change a field or two and call Write again, so values from earlier writes in
// the same test stay in place; each test starts with a new fixture.
class CharacterParameters : public ::testing::Test {
protected:
    void SetUp() override {
        bm::AnimationLibrary library(std::filesystem::path(BM_SOURCE_DIR) / "content");
        const auto controller = library.LoadController("Character");
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use
        // animator_ without checking it.
        ASSERT_NE(controller, nullptr);
        animator_ = std::make_shared<bm::Animator>(controller);
        component_.SprintSpeedMultiplier = 2.0f;
        component_.CrouchSpeedMultiplier = 0.5f;
        health_.MaxHealth = health_.CurrentHealth = 100.0f;
        // Negative on purpose: ValuesAndMirror expects this integer to arrive as the float -1.0 in
        // the DanceIndex parameter.
        control_.DanceIndex = -1;
    }
    // Calls the static writer directly, with no world or query involved. The result says whether
    // the animator could be driven, which is why tests assert it before reading any parameter.
    bool Write() {
        return ThirdPersonPlayerAnimationSystem::WriteParameters(*animator_, component_, control_, finisher_, health_, mirror_);
    }
    // Returns a copy taken at the time of the call, so read again after each Write. The name must
    // be one the controller declares, since the lookup result is dereferenced as it is.
    bm::AnimatorParameterValue P(const char* name) { return *animator_->Parameter(*animator_->ParameterIndex(name)); }

    std::shared_ptr<bm::Animator> animator_;
    ThirdPersonCharacterComponent component_{};
    ThirdPersonCharacterControl control_{};
    PlayerFinisherState finisher_{};
    Health health_{};
    InputStateData mirror_{};
};

TEST_F(CharacterParameters, TheCharacterControllerDeclaresTheParametersInOrder) {
    bm::World world("ServerWorld", bm::WorldFlags::Game | bm::WorldFlags::Server);
    const auto& descriptors = world.GetOrCreateSystem<ThirdPersonPlayerAnimationSystem>().Descriptors();
    // At least, not exactly: the controller may declare more parameters after the ones written by
    // position. It is an assertion because a shorter list makes the checks below pointless.
    ASSERT_GE(animator_->Parameters().size(), ThirdPersonPlayerAnimationSystem::kParameterCount);
    for (size_t i = 0; i < descriptors.size(); ++i) {
        // Parameters are written by position, so descriptor i must sit at index i in the
        // controller. Comparing with an optional lets a missing name fail as a mismatch without
        // being dereferenced.
        EXPECT_EQ(animator_->ParameterIndex(descriptors[i].Name.View()), std::optional<size_t>(i)) << descriptors[i].Name.View();
        EXPECT_EQ(descriptors[i].NameHash, bm::AnimationNameHash(descriptors[i].Name.View()));
    }
}

TEST_F(CharacterParameters, ValuesAndMirror) {
    ASSERT_TRUE(Write());
    EXPECT_EQ(P("Speed").Float, 0.0f);
    EXPECT_TRUE(P("IsIdle").Bool);
    EXPECT_EQ(P("MotionSpeed").Float, 1.0f);
    EXPECT_EQ(P("DanceIndex").Float, -1.0f);
    EXPECT_EQ(P("CombinedStates").Int, 0);

    // Sprint and Crouch are set together, and the expected speed is 2.0, the sprint row of
    // SpeedRule, not the 1.0 of the crouch row. So sprint wins when both are held.
    control_.MoveVector = {0, 0, 1};
    control_.Sprint = true;
    control_.IsReloading = true;
    control_.Crouch = true;
    control_.IsAiming = true;
    control_.MoveAxisValue = {0.25f, -0.5f};
    control_.IsAttackPerformed = true;  // no hook-attack finisher: no hook attack
    finisher_.AnimationIndex = 7;
    ASSERT_TRUE(Write());
    EXPECT_FLOAT_EQ(P("Speed").Float, 2.0f);
    EXPECT_FALSE(P("IsIdle").Bool);
    EXPECT_FLOAT_EQ(P("MotionSpeed").Float, 1.1f);
    EXPECT_EQ(P("CombinedStates").Int, 5);
    EXPECT_EQ(P("InputY").Float, -0.5f);
    EXPECT_EQ(P("FinisherIndex").Float, 7.0f);
    EXPECT_FALSE(P("HookAttack").Bool);
    EXPECT_FLOAT_EQ(mirror_.Speed, 2.0f);
    EXPECT_TRUE(mirror_.FreeFall) << "the mirror keeps \"IsAiming\" in FreeFall";
    EXPECT_EQ(mirror_.CombinedStates, 5);
    EXPECT_EQ(mirror_.InputX, 0.25f);

    // IsAttackPerformed is still true from the block above, so this one change shows that the
    // parameter needs both flags.
    finisher_.HookAttack = true;
    ASSERT_TRUE(Write());
    EXPECT_TRUE(P("HookAttack").Bool);
}

// Health is 0 from the start, yet neither the parameter nor the mirror may show death while the
// character is a victim.
TEST_F(CharacterParameters, AFinisherVictimKeepsItsDeathParameterUntilReleased) {
    finisher_.IsPlayerVictim = true;
    health_.CurrentHealth = 0.0f;
    ASSERT_TRUE(Write());
    EXPECT_TRUE(P("IsVictim").Bool);
    EXPECT_FALSE(P("IsDead").Bool);
    EXPECT_FALSE(mirror_.IsDead);
    // Nothing but the victim flag changes; health is still 0, so the next write alone must raise
    // IsDead.
    finisher_.IsPlayerVictim = false;
    ASSERT_TRUE(Write());
    EXPECT_TRUE(P("IsDead").Bool);
}

TEST_F(CharacterParameters, TheMirrorCopiesOntoOutsideAnimatorsByName) {
    bm::World world("ClientWorld", bm::WorldFlags::Game | bm::WorldFlags::Client);
    const ThirdPersonPlayerAnimationSystem& system = world.GetOrCreateSystem<ThirdPersonPlayerAnimationSystem>();
    InputStateData data{};
    data.Speed = 1.35f;
    data.FreeFall = true;
    data.CombinedStates = 5;
    data.DanceIndex = 2.0f;
    testing::StatesAnimator unrelated;  // declares none of the names
    // Three kinds of entry in one call: an animator with all the names, one with none of them, and
    // a null pointer. The last two must be passed over without disturbing the first.
    bm::Animator* animators[] = {animator_.get(), unrelated.animator.get(), nullptr};
    system.ControlManagedAnimatorControllers(data, animators);
    EXPECT_FLOAT_EQ(P("Speed").Float, 1.35f);
    EXPECT_TRUE(P("IsAiming").Bool);
    EXPECT_EQ(P("CombinedStates").Int, 5);
    EXPECT_EQ(P("DanceIndex").Float, 2.0f);
    EXPECT_EQ(unrelated.animator->Parameter(0)->Int, 0);
}

TEST(AnimationParametersSystem, DrivesOwnedCharactersAndSkipsShortParameterLists) {
    bm::World world("ServerWorld", bm::WorldFlags::Game | bm::WorldFlags::Server);
    bm::AnimationLibrary library(std::filesystem::path(BM_SOURCE_DIR) / "content");
    const auto full = std::make_shared<bm::Animator>(library.LoadController("Character"));
    testing::StatesAnimator shortList;  // one parameter only

    ThirdPersonCharacterComponent component{};
    component.SprintSpeedMultiplier = 2.0f;
    ThirdPersonCharacterControl control{};
    control.MoveVector = {1, 0, 0};
    Health health{};
    health.CurrentHealth = 100.0f;
    // The animator that cannot be driven is added first, so skipping it must not end the pass
    // before the full one is reached.
    for (const auto& animator : {shortList.animator, full}) {
        const bm::Entity e = world.CreateEntity<PlayerFinisherState, bm::GhostOwnerIsLocal>();
        world.AddComponent(e, component);
        world.AddComponent(e, control);
        world.AddComponent(e, health);
        world.AddComponentObject(e, CharacterAnimator{animator});
    }
    ThirdPersonPlayerAnimationSystem& system = world.GetOrCreateSystem<ThirdPersonPlayerAnimationSystem>();
    system.Update();
    // The move vector has length 1 and Sprint is unset, so the speed is 1.0 and the multiplier of
    // 2.0 plays no part.
    EXPECT_FLOAT_EQ(full->Parameter(0)->Float, 1.0f);
    EXPECT_EQ(shortList.animator->Parameter(0)->Int, 0) << "a controller without the 19 parameters is left alone";
    EXPECT_FLOAT_EQ(system.inputStateData.Speed, 1.0f);
}


// The last characters in query order are a finisher victim (its death flag is not written) after
// one the system cannot drive, so the mirror's fields come from different characters.
// A crowd written on eight workers ends as one pass in query order over copies of the same
// animators: every parameter and the shared mirror. Run once with every animator its own, and once
// with characters sharing animators (a short list several skip, and a full one two write), which
// the system then writes again in order.
TEST(AnimationParametersSystem, ACrowdOnTheWorkersEndsAsOnePassInQueryOrder) {
    for (const bool sharing : {false, true}) {
        SCOPED_TRACE(sharing);
        bm::World world("ServerWorld", bm::WorldFlags::Game | bm::WorldFlags::Server);
        bm::AnimationLibrary library(std::filesystem::path(BM_SOURCE_DIR) / "content");
        const auto controller = library.LoadController("Character");
        testing::StatesAnimator shortList;
        // Seeded inside the loop, so both rounds draw the same controls and differ only in how
        // animators are shared.
        std::mt19937 random(9);
        std::uniform_real_distribution<float> axis(-1.0f, 1.0f);
        constexpr int kCrowd = 150;
        std::vector<std::shared_ptr<bm::Animator>> animators;
        for (int i = 0; i < kCrowd; ++i) {
            const bool cannotDrive = i == kCrowd - 2 || i % 13 == 5;
            // Characters 40 and 120 both have full parameter lists (40 % 13 is 1, 120 % 13 is 3),
            // so they really write to one animator, and the later one in query order must win.
            if (sharing && i == 120) {
                animators.push_back(animators[40]);
            } else if (cannotDrive) {
                animators.push_back(sharing ? shortList.animator : std::make_shared<bm::Animator>(*shortList.animator));
            } else {
                animators.push_back(std::make_shared<bm::Animator>(controller));
            }
            ThirdPersonCharacterComponent component{};
            component.SprintSpeedMultiplier = 1.5f;
            component.CrouchSpeedMultiplier = 0.5f;
            ThirdPersonCharacterControl control{};
            // Elements of a braced list are evaluated left to right, so x is drawn before z.
            // Adding or moving a draw shifts every control drawn after it.
            control.MoveVector = {axis(random), 0.0f, axis(random)};
            control.MoveAxisValue = {axis(random), axis(random)};
            control.Sprint = axis(random) > 0.3f;
            control.Crouch = axis(random) > 0.6f;
            control.IsGrounded = axis(random) > -0.5f;
            control.IsReloading = axis(random) > 0.7f;
            control.DanceIndex = int(i % 4);
            PlayerFinisherState finisher{};
            // The last character needs its own clause, as 149 % 17 is 13. Indices such as 25 are
            // victims with zero health, the case where the death flag is held back.
            finisher.IsPlayerVictim = i == kCrowd - 1 || i % 17 == 8;
            finisher.AnimationIndex = i % 11;
            Health health{};
            health.CurrentHealth = i % 5 == 0 ? 0.0f : 100.0f;
            const bm::Entity e = world.CreateEntity<bm::GhostOwnerIsLocal>();
            world.AddComponent(e, component);
            world.AddComponent(e, control);
            world.AddComponent(e, finisher);
            world.AddComponent(e, health);
            world.AddComponentObject(e, CharacterAnimator{animators.back()});
        }
        // Copies of the animators as they start, shared where the originals are.
        std::map<const bm::Animator*, std::shared_ptr<bm::Animator>> copies;
        for (const auto& animator : animators) {
            // Keyed by address, so sharers get one copy. Without sharing there are 150 copies;
            // with it 138, since the 12 short lists become one and character 120 reuses the
            // animator of 40.
            if (!copies.count(animator.get())) copies[animator.get()] = std::make_shared<bm::Animator>(*animator);
        }
        ThirdPersonPlayerAnimationSystem& system = world.GetOrCreateSystem<ThirdPersonPlayerAnimationSystem>();
        system.inputStateData.IsDead = false;
        // A value no row of SpeedRule expects, so the check further down can tell that the mirror
        // was written at all.
        system.inputStateData.Speed = -7.0f;
        // Taken after the seeding above and before Update, so the reference pass starts from the
        // same mirror as the system.
        const InputStateData before = system.inputStateData;
        bm::Jobs::SetWorkerCount(8);
        system.Update();
        // Put back straight away, so the setting does not carry over into the reference pass, the
        // next round or other tests.
        bm::Jobs::SetWorkerCount(0);

        InputStateData expected = before;
        const std::vector<bm::Entity> order =
            world.CreateQuery(bm::QueryDesc().WithAll<ThirdPersonCharacterComponent, PlayerFinisherState>()).ToEntityArray();
        // Each call writes into the same mirror, so a field skipped for one character keeps the
        // value of an earlier one. The calls include short lists and ignore the result.
        for (const bm::Entity e : order) {
            bm::Animator& copy = *copies.at(world.GetComponentObject<CharacterAnimator>(e).Animator.get());
            ThirdPersonPlayerAnimationSystem::WriteParameters(copy, world.GetComponent<ThirdPersonCharacterComponent>(e),
                                                              world.GetComponent<ThirdPersonCharacterControl>(e),
                                                              world.GetComponent<PlayerFinisherState>(e), world.GetComponent<Health>(e),
                                                              expected);
        }
        const InputStateData& got = system.inputStateData;
        // Exact equality is meant: both passes run the same arithmetic on the same inputs, and a
        // tolerance could hide a value taken from the wrong character.
        EXPECT_EQ(got.Speed, expected.Speed);
        EXPECT_EQ(got.InputX, expected.InputX);
        EXPECT_EQ(got.InputY, expected.InputY);
        EXPECT_EQ(got.MotionSpeed, expected.MotionSpeed);
        EXPECT_EQ(got.DanceIndex, expected.DanceIndex);
        EXPECT_EQ(got.FinisherIndex, expected.FinisherIndex);
        EXPECT_EQ(got.CombinedStates, expected.CombinedStates);
        // The position in this table is the number a failure prints: flag 0 is Jump, flag 10 is
        // IsDead, flag 11 is HookAttack.
        const bool flags[][2] = {{got.Jump, expected.Jump},         {got.Grounded, expected.Grounded},
                                 {got.Crouch, expected.Crouch},     {got.IsIdle, expected.IsIdle},
                                 {got.FreeFall, expected.FreeFall}, {got.IsShooting, expected.IsShooting},
                                 {got.Sprint, expected.Sprint},     {got.IsDancing, expected.IsDancing},
                                 {got.IsAttecking, expected.IsAttecking}, {got.IsVictim, expected.IsVictim},
                                 {got.IsDead, expected.IsDead},     {got.HookAttack, expected.HookAttack}};
        for (size_t i = 0; i < std::size(flags); ++i) EXPECT_EQ(flags[i][0], flags[i][1]) << "flag " << i;
        // Without this, the comparisons above would also hold if neither pass had written
        // anything.
        EXPECT_NE(expected.Speed, before.Speed) << "the crowd should have written the mirror";
        for (size_t i = 0; i < animators.size(); ++i) {
            const auto values = animators[i]->Parameters();
            const auto wanted = copies.at(animators[i].get())->Parameters();
            // Must stop the test on a mismatch, because the loop below indexes both lists by the
            // size of the first.
            ASSERT_EQ(values.size(), wanted.size());
            for (size_t k = 0; k < values.size(); ++k) EXPECT_TRUE(values[k] == wanted[k]) << "character " << i << " parameter " << k;
        }
    }
}

}  // namespace
}  // namespace game
