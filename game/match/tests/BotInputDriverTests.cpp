// The bot driver's decisions: each branch, the seeded draws, the aim blend and the fire cadence.
#include "engine/ecs/Transforms.h"
#include "engine/ecs/World.h"
#include "game/match/BotInputDriver.h"
#include "game/player/Health.h"
#include "game/match/ServerGameSystem.h"
#include "game/match/ThirdPersonPlayerBotInputSystem.h"
#include "game/player/ThirdPersonPlayer.h"
#include "game/world/WaypointBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace game::testing {
namespace {

using bm::float3;

// Pins the generator and both seeds, since tests below lean on the values: an attack needs a draw
// under 50, so 31 attacks and 51 does not, and the first dance index is 2. A change to either seed
// or to the generator fails here before it confuses those tests.
TEST(BotRandom, SeedsGiveThePinnedFirstDraws) {
    BotRandom finisher{BotInputDriver::kFinisherSeed};
    BotRandom dance{BotInputDriver::kDanceSeed};
    for (const int expected : {31, 51, 36, 13, 99, 2}) EXPECT_EQ(finisher.NextInt(100), expected);
    for (const int expected : {2, 0, 3, 2, 2, 3}) EXPECT_EQ(dance.NextInt(4), expected);
}

// One bot at the origin with a living target 10 m ahead, a camera, and timers all due.
struct Scene {
    // A step writes its results into these members, so whatever one Step leaves behind is the
    // input of the next.
    ThirdPersonPlayerInputs inputs{};
    NavAgentComponent nav{};
    NavAgentDifficultyComponent difficulty{};
    // The scene's own path. The driver sees a fresh buffer copied from it and answers with an
    // edit, which Step applies here.
    std::vector<float3> path;
    OrbitCamera camera{};
    BotInputDriver::Self self{};
    BotInputDriver::Target target{};
    BotInputDriver driver{};

    Scene() {
        // These flags let the default scene through the early exits, so a test has to switch off
        // just the one it is about.
        self.hasControl = true;
        self.hasHealth = true;
        target.hasHealth = true;
        target.hasTransform = true;
        target.position = {0, 0, 10};
        // No world exists here, so the handle need only be non-null; what the driver learns about
        // the target comes from `target`.
        nav.targetEntity = bm::Entity{9, 1};
        nav.danceCount = 2;
        difficulty.normalMoveSpeed = 0.75f;
        difficulty.fireRateDelay = 0.5f;
        difficulty.jumpRateDelay = 4.0f;
        // More than the 10 m to the target, so with an empty path the default scene engages.
        difficulty.distanceToFire = 15.0f;
        // Less than the 40 m path of Travelling, so there sprinting hinges on canSprint, which
        // stays unset here.
        difficulty.distanceToSprint = 20.0f;
        difficulty.sprintMoveSpeed = 0.8f;
        difficulty.aimAccuracy = 0.5f;
        difficulty.pathPointFollowAccuracy = 0.5f;
        camera.PlanarForward = {1, 0, 0};
        // The shot timer starts at zero, so at 10 s it is long due, and a due time written by the
        // step shows as 10 plus its delay.
        driver.ElapsedTime = 10.0f;
    }
    // Runs the driver once. The driver object outlives the call, so its two random streams carry
    // on from step to step unless a test resets them.
    void Step() {
        std::vector<WaypointBuffer> waypoints;
        for (const float3& p : path) waypoints.push_back(WaypointBuffer{p});
        BotInputDriver::Bot bot{inputs, nav, difficulty, waypoints, &camera};
        // The driver returns the edit and leaves the path itself alone. DropFirst has to come with
        // a non-empty path, because erasing begin() of an empty vector is undefined.
        switch (driver.Step(self, target, bot)) {
            case BotInputDriver::PathEdit::Keep: break;
            case BotInputDriver::PathEdit::DropFirst: path.erase(path.begin()); break;
            case BotInputDriver::PathEdit::Clear: path.clear(); break;
        }
    }
    // A far target and a path of 40 m toward it.
    void Travelling() {
        // Path length is counted between the waypoints, 20 to 60, without the 20 m from the bot to
        // the first one. Both the 60 m to the target and the 40 m of path exceed the 15 m firing
        // distance, so the bot keeps walking.
        target.position = {0, 0, 60};
        path = {{0, 0, 20}, {0, 0, 60}};
    }
};

// Fields a reset clears, set so a reset shows.
void Dirty(ThirdPersonPlayerInputs& in) {
    // Values that are all non-zero and unlike what a step would write, so a field that was missed
    // stays visible.
    in.MoveInput = {0.3f, 0.4f};
    in.CameraLookInput = {1, 1};
    in.SprintHeld = in.AttackPerformed = in.DanceHeld = in.AimPressed = true;
    in.JumpPressed.Count = 4;
    in.ShootPressed.Count = 5;
}
// True when each field that Dirty sets is back to zero or false. One surviving field makes it
// false, so a false result does not prove the inputs untouched; tests that need that compare a
// value as well.
bool IsReset(const ThirdPersonPlayerInputs& in) {
    return in.MoveInput == bm::float2(0.0f) && in.CameraLookInput == bm::float2(0.0f) && !in.SprintHeld && !in.AttackPerformed &&
           !in.DanceHeld && !in.AimPressed && in.JumpPressed.Count == 0 && in.ShootPressed.Count == 0;
}

TEST(BotInputDriver, BusyOrUncontrolledBots) {
    struct Case {
        const char* what;
        void (*setUp)(Scene&);
        bool reset;
    };
    // The last case fixes the order of the checks: reloading is looked at before death. A dead bot
    // that is reloading therefore has its inputs cleared, while one that is just dead keeps them.
    const Case cases[] = {
        {"no control: left as it is", [](Scene& s) { s.self.hasControl = false; }, false},
        {"dead: left as it is", [](Scene& s) { s.self.dead = true; }, false},
        {"reloading: reset", [](Scene& s) { s.self.control.IsReloading = true; }, true},
        {"in a finisher: reset", [](Scene& s) { s.self.control.IsInFinisherState = true; }, true},
        {"dead and reloading: reset first", [](Scene& s) { s.self.dead = s.self.control.IsReloading = true; }, true},
    };
    for (const Case& c : cases) {
        Scene s;
        Dirty(s.inputs);
        c.setUp(s);
        // Copied before the step, because the step writes into the scene's members in place.
        const ThirdPersonPlayerInputs before = s.inputs;
        const NavAgentComponent navBefore = s.nav;
        s.Step();
        EXPECT_EQ(IsReset(s.inputs), c.reset) << c.what;
        if (!c.reset) {
            EXPECT_EQ(s.inputs.ShootPressed.Count, before.ShootPressed.Count) << c.what;
        }
        // A shot moves this time on to 10.5, so an unchanged value shows that none of these bots
        // fired, even though its timer was due.
        EXPECT_FLOAT_EQ(s.nav.m_LastShotTime, navBefore.m_LastShotTime) << c.what;
    }
}

TEST(BotInputDriver, IdleBotDancesWithAnIndexDrawnOnceWhenAllowed) {
    struct Case {
        const char* what;
        void (*setUp)(Scene&);
        bool dances;
    };
    // Each blocked case breaks one condition of the dance and leaves the others met, so a failure
    // points at the condition that is no longer checked.
    const Case cases[] = {
        {"allowed", [](Scene&) {}, true},
        {"being hit", [](Scene& s) { s.self.receivingDamage = true; }, false},
        {"just spawned", [](Scene& s) { s.nav.justSpawn = true; }, false},
        {"not allowed", [](Scene& s) { s.nav.canDance = false; }, false},
    };
    for (const Case& c : cases) {
        Scene s;
        // A null target is what makes the bot idle; canDance then lets it dance.
        s.nav.targetEntity = bm::Entity::Null;
        s.nav.canDance = true;
        c.setUp(s);
        s.Step();
        EXPECT_EQ(s.inputs.DanceHeld, c.dances) << c.what;
        // 2 is the first value of the dance stream. A bot that does not dance keeps the index at
        // its default of 0.
        EXPECT_EQ(s.inputs.DanceIndex, c.dances ? 2 : 0) << c.what;
    }
    Scene s;
    s.nav.targetEntity = bm::Entity::Null;
    s.nav.canDance = true;
    s.Step();
    // If a dancing bot drew again, the index would become 0, the stream's second value.
    s.Step();
    EXPECT_EQ(s.inputs.DanceIndex, 2) << "kept while dancing: no second draw";
    BotRandom once{BotInputDriver::kDanceSeed};
    // Comparing generator states shows that the two steps together used up exactly one draw, which
    // equal indices alone would not prove.
    once.Next();
    EXPECT_EQ(s.driver.dance.state, once.state);
}

TEST(BotInputDriver, DeadTargetIsDroppedAndTheThirdLossEarnsADance) {
    Scene s;
    Dirty(s.inputs);
    // danceCount counts down with each lost target. From 2 the first loss leaves 1 and no dance;
    // the next loss allows the dance and refills the count to 3, so from there the countdown takes
    // three losses.
    s.target.dead = true;
    s.nav.danceCount = 2;
    s.Step();
    EXPECT_TRUE(IsReset(s.inputs));
    EXPECT_TRUE(s.nav.targetEntity.IsNull());
    EXPECT_FALSE(s.nav.canDance);
    EXPECT_EQ(s.nav.danceCount, 1);

    // The first step cleared the target, so it has to be set again. target.dead is still true,
    // which makes this step a second loss.
    s.nav.targetEntity = bm::Entity{9, 1};
    s.Step();
    EXPECT_TRUE(s.nav.canDance);
    EXPECT_EQ(s.nav.danceCount, 3);
    // Three seconds after the step's time of 10: losing a target also puts off the next path
    // calculation.
    EXPECT_FLOAT_EQ(s.nav.nextPathCalculateTime, 13.0f);

    // A target without health is not taken for a dead one: the bot keeps the target and the step
    // leaves the move input as it was.
    Scene noHealth;
    noHealth.target.hasHealth = false;
    Dirty(noHealth.inputs);
    noHealth.Step();
    EXPECT_FALSE(noHealth.nav.targetEntity.IsNull());
    EXPECT_EQ(noHealth.inputs.MoveInput, bm::float2(0.3f, 0.4f));
}

TEST(BotInputDriver, EngagingFiresJumpsAndWeavesFromAfarAndDrawsForAFinisherUpClose) {
    Scene far;
    // Set beforehand so that engaging is seen to clear it.
    far.inputs.SprintHeld = true;
    far.Step();
    EXPECT_EQ(far.inputs.ShootPressed.Count, 1u);
    EXPECT_FALSE(far.inputs.SprintHeld);
    // Despite its name the field holds the time the next shot is due: 10 plus the fireRateDelay of
    // 0.5. m_LastJumpTime works the same way and becomes 10 plus 4.
    EXPECT_FLOAT_EQ(far.nav.m_LastShotTime, 10.5f);
    EXPECT_EQ(far.inputs.JumpPressed.Count, 1u);
    EXPECT_FLOAT_EQ(far.nav.m_LastJumpTime, 14.0f);
    // The weave is a unit vector turned by the elapsed time in radians: at 10 s it is about
    // (-0.54, -0.84).
    EXPECT_FLOAT_EQ(far.inputs.MoveInput.x, std::sin(10.0f));
    EXPECT_FLOAT_EQ(far.inputs.MoveInput.y, std::cos(10.0f));
    EXPECT_FALSE(far.inputs.AttackPerformed);
    // The next step nothing is due: no press is held over.
    far.driver.ElapsedTime = 10.1f;
    // At 10.1 s both the shot due at 10.5 and the jump due at 14 are still ahead, so the counts of
    // 1 must fall back to 0.
    far.Step();
    EXPECT_EQ(far.inputs.ShootPressed.Count, 0u);
    EXPECT_EQ(far.inputs.JumpPressed.Count, 0u);

    // Two bots close to their targets in one step: the first draw (31) attacks, the second (51) not.
    Scene first, second;
    // Half a metre is close enough for a finisher, so here the driver draws from its finisher
    // stream. From 10 m it does not attack.
    first.target.position = second.target.position = {0, 0, 0.5f};
    // Non-zero so that standing still has to be written by the step and is not just the default.
    first.inputs.MoveInput = second.inputs.MoveInput = {0.2f, 0.2f};
    first.Step();
    // Carries the used stream over, so the second bot gets the value 51. With its own fresh stream
    // it would draw 31 and attack too.
    second.driver.finisher = first.driver.finisher;
    second.Step();
    EXPECT_TRUE(first.inputs.AttackPerformed);
    EXPECT_EQ(first.inputs.JumpPressed.Count, 0u);
    EXPECT_EQ(first.inputs.MoveInput, bm::float2(0.0f)) << "no weaving up close: it stands to strike";
    EXPECT_FALSE(second.inputs.AttackPerformed);
    EXPECT_EQ(second.inputs.MoveInput, bm::float2(0.0f)) << "standing whether or not it attacks";
    // Losing the draw stops neither the shooting nor the standing still: the due shot still goes
    // out.
    EXPECT_EQ(second.inputs.ShootPressed.Count, 1u);

    // A target already in a finisher is circled instead.
    Scene busy;
    busy.target.position = {0, 0, 0.5f};
    // The target is near enough but already taken, so the driver weaves and jumps as it does from
    // afar.
    busy.target.inFinisher = true;
    busy.Step();
    EXPECT_FALSE(busy.inputs.AttackPerformed);
    EXPECT_EQ(busy.inputs.JumpPressed.Count, 1u);
    // A fresh generator's state is the seed itself, so an equal state means the stream was never
    // advanced.
    EXPECT_EQ(busy.driver.finisher.state, BotInputDriver::kFinisherSeed) << "no draw";
}

// An attack press is a one-step event like a shot or a jump: whatever the bot meets in the next
// step, it decides again rather than holding the press.
TEST(BotInputDriver, AnAttackPressLastsOneStep) {
    struct Case {
        const char* what;
        void (*next)(Scene&);
    };
    // Each case sends the second step down a different way through the driver, because each way
    // has to clear the press for itself. At 5 m, for example, the target is in firing range but
    // too far for a finisher.
    const Case cases[] = {
        {"the target is now held in a finisher", [](Scene& s) { s.target.inFinisher = true; }},
        {"the target stepped away", [](Scene& s) { s.target.position = {0, 0, 5}; }},
        {"a path to walk", [](Scene& s) { s.Travelling(); }},
        {"no target, free to dance", [](Scene& s) { s.nav.targetEntity = bm::Entity::Null; s.nav.canDance = true; }},
        {"the second draw of the step (51) does not attack",
         [](Scene& s) { s.driver.finisher = BotRandom{BotInputDriver::kFinisherSeed}; (void)s.driver.finisher.NextInt(100); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene s;
        s.target.position = {0, 0, 0.5f};
        s.Step();
        // Without a press in the first step the final check would pass without proving anything.
        ASSERT_TRUE(s.inputs.AttackPerformed);
        s.driver.ElapsedTime = 10.1f;
        // Rewinds the stream, so a draw in the next step would give 31 and attack again. The last
        // case then moves past that value to reach 51.
        s.driver.finisher = BotRandom{BotInputDriver::kFinisherSeed};
        c.next(s);
        s.Step();
        EXPECT_FALSE(s.inputs.AttackPerformed);
    }
}

TEST(BotInputDriver, TravellingWalksOrSprintsAlongTheWaypointsWithoutShooting) {
    struct Case {
        const char* what;
        void (*setUp)(Scene&);
        bm::float2 move;
        bool sprint;
    };
    // The move is (0, speed), straight ahead, even though the camera starts facing +X. Sprinting
    // needs canSprint, no dance and a path longer than distanceToSprint. With 50 m the bot walks,
    // since the path counts as 40 m; measured from the bot it would be 60 m and the bot would
    // sprint.
    const Case cases[] = {
        {"walk", [](Scene&) {}, {0, 0.75f}, false},
        {"half speed", [](Scene& s) { s.difficulty.normalMoveSpeed = 0.5f; }, {0, 0.5f}, false},
        {"sprint on a long path", [](Scene& s) { s.difficulty.canSprint = true; }, {0, 0.8f}, true},
        {"sprint input over 1 is cut to 1", [](Scene& s) { s.difficulty.canSprint = true; s.difficulty.sprintMoveSpeed = 2.0f; }, {0, 1}, true},
        {"no sprint while dancing", [](Scene& s) { s.difficulty.canSprint = true; s.self.control.IsDancing = true; }, {0, 0.75f}, false},
        {"no sprint on a path shorter than its distance",
         [](Scene& s) { s.difficulty.canSprint = true; s.difficulty.distanceToSprint = 50.0f; }, {0, 0.75f}, false},
    };
    for (const Case& c : cases) {
        Scene s;
        s.Travelling();
        // A press left from an earlier step, which travelling has to clear although it does not
        // shoot.
        s.inputs.ShootPressed.Count = 3;
        c.setUp(s);
        s.Step();
        EXPECT_EQ(s.inputs.MoveInput, c.move) << c.what;
        EXPECT_EQ(s.inputs.SprintHeld, c.sprint) << c.what;
        EXPECT_EQ(s.inputs.ShootPressed.Count, 0u) << c.what << ": no shot while travelling";
        // Neither edit applies: the first waypoint is 20 m off, beyond the 0.5 m reach, and the
        // path is longer than the firing distance.
        EXPECT_EQ(s.path.size(), 2u) << c.what;
        EXPECT_FLOAT_EQ(s.nav.m_LastShotTime, 0.0f) << c.what;
    }
}

TEST(BotInputDriver, TravellingDropsReachedWaypointsAndThePathInFiringRange) {
    Scene reached;
    reached.Travelling();
    // 0.3 m from the bot, within the pathPointFollowAccuracy of 0.5, so it counts as reached.
    reached.path.insert(reached.path.begin(), float3(0.3f, 0, 0));
    reached.Step();
    EXPECT_EQ(reached.path, (std::vector<float3>{{0, 0, 20}, {0, 0, 60}}));
    EXPECT_EQ(reached.inputs.MoveInput, bm::float2(0.0f)) << "the step ends with the pop";

    Scene shortPath;
    shortPath.Travelling();
    // The target stays 60 m away here, so it is the 7 m of path, under the 15 m firing distance,
    // that clears it.
    shortPath.path = {{0, 0, 5}, {0, 0, 12}};  // 7 m of path
    shortPath.Step();
    EXPECT_TRUE(shortPath.path.empty());

    Scene closeTarget;
    closeTarget.Travelling();
    closeTarget.target.position = {0, 0, 10};  // within fire distance although the path is long
    closeTarget.Step();
    EXPECT_TRUE(closeTarget.path.empty());
    // The step that clears the path does nothing more. The bot engages once it starts a step with
    // the path empty, hence a second step.
    closeTarget.Step();
    EXPECT_EQ(closeTarget.inputs.ShootPressed.Count, 1u) << "engages the step after";
}

// AimToward blends the camera from its present angles toward the target by a factor from 0 to 1.
// The tests cover both ends, the middle, and the two positions that give no horizontal direction.
TEST(BotInputDriver, AimBlendOneSnapsAndZeroNeverTurns) {
    const float3 own{0, 0, 0}, above{3, 4, 0};
    OrbitCamera snap;
    snap.PlanarForward = {0, 0, 1};
    snap.PitchAngle = 10.0f;
    BotInputDriver::AimToward(own, above, 1.0f, &snap);
    // The target is 3 m along and 4 m up, so the pitch is about -53.13 degrees; 57.29578 turns
    // radians into degrees. The yaw uses the horizontal part alone and becomes +X.
    EXPECT_NEAR(snap.PitchAngle, -57.29578f * std::atan2(4.0f, 3.0f), 1e-4f) << "a target above gives a negative pitch";
    EXPECT_NEAR(snap.PlanarForward.x, 1.0f, 1e-6f);
    EXPECT_NEAR(snap.PlanarForward.z, 0.0f, 1e-6f);

    OrbitCamera still = snap;
    still.PitchAngle = 10.0f;
    still.PlanarForward = {0, 0, 1};
    BotInputDriver::AimToward(own, above, 0.0f, &still);
    // Compared exactly, since a blend of 0 must leave the values bit for bit as they were.
    EXPECT_EQ(still.PitchAngle, 10.0f);
    EXPECT_EQ(still.PlanarForward, float3(0, 0, 1));

    // Half way, component-wise and not renormalised.
    OrbitCamera half;
    half.PlanarForward = {0, 0, 1};
    BotInputDriver::AimToward(own, {1, 0, 0}, 0.5f, &half);
    // Turning from +Z toward +X at one half leaves a vector about 0.71 long, so PlanarForward is
    // not of unit length while a turn is under way.
    EXPECT_EQ(half.PlanarForward, float3(0.5f, 0, 0.5f));

    // Straight overhead: the pitch turns, the yaw has nowhere to go and stays.
    OrbitCamera overhead;
    overhead.PlanarForward = {0, 0, 1};
    // With no horizontal distance there is no direction to normalise, so dividing by its length
    // has to be avoided.
    BotInputDriver::AimToward(own, {0, 5, 0}, 1.0f, &overhead);
    EXPECT_NEAR(overhead.PitchAngle, -90.0f, 1e-3f);
    EXPECT_EQ(overhead.PlanarForward, float3(0, 0, 1));

    // With the target at the bot's own spot neither angle has a direction, so the pitch of the
    // overhead case remains.
    OrbitCamera same = overhead;
    BotInputDriver::AimToward(own, own, 1.0f, &same);
    EXPECT_EQ(same.PitchAngle, overhead.PitchAngle);
    BotInputDriver::AimToward(own, above, 1.0f, nullptr);  // no camera: nothing to turn
}

// At 60 Hz for 10 s, an engaged bot shoots once per fireRateDelay (rounded up to whole steps).
TEST(BotInputDriver, FireCadenceFollowsEachDifficulty) {
    struct Tier {
        const char* name;
        float delay;
    };
    for (const Tier tier : {Tier{"easy", 0.75f}, Tier{"medium", 0.35f}, Tier{"hard", 0.2f}}) {
        Scene s;
        s.difficulty.fireRateDelay = tier.delay;
        int shots = 0;
        // The clock starts at 1 s, when the first shot is already due, and 600 steps of 1/60 s
        // make up the 10 s.
        for (int step = 0; step < 600; ++step) {
            s.driver.ElapsedTime = 1.0f + float(step) / 60.0f;
            s.Step();
            // A press lasts one step, so each step with it set is one shot.
            shots += s.inputs.ShootPressed.IsSet();
        }
        // A shot falls on the first step past its due time: 0.75 s is 45 steps, so one shot each
        // 46, about 13 in all; 0.35 s gives 22 and about 27. The small addend keeps a product that
        // lands just under 21 from being floored to 20. The tolerance of one covers the rounding
        // of the float clock.
        const int stepsPerShot = int(std::floor(tier.delay * 60.0f + 1e-3f)) + 1;
        EXPECT_NEAR(shots, 600 / stepsPerShot, 1) << tier.name;
    }
}

// Each bot's draws are its own for the step: the same keys give the same stream, and across bots
// and steps the first draw is spread evenly with no pattern between neighbours.
TEST(BotRandom, StepStreamsAreOwnPerBotAndStep) {
    // Stream states depend on the seed, bot and step alone, so a bot's draw does not change with
    // the number or order of the other bots.
    EXPECT_EQ(BotInputDriver::StepStream(BotInputDriver::kFinisherSeed, 1000, 7).state,
              BotInputDriver::StepStream(BotInputDriver::kFinisherSeed, 1000, 7).state);
    int attacks = 0, sameAsNeighbour = 0, sameAsNextStep = 0, danceVersusFinisher = 0, draws = 0;
    for (uint32_t bot = 1000; bot < 1256; ++bot) {
        for (uint32_t step = 0; step < 64; ++step) {
            // Remakes the stream on each call and takes its first value, the same rule the driver
            // applies up close: under 50 attacks.
            const auto attack = [](uint32_t b, uint32_t t) { return BotInputDriver::StepStream(BotInputDriver::kFinisherSeed, b, t).NextInt(100) < 50; };
            const BotInputDriver driver = BotInputDriver::ForBotStep(bot, step, 0.0f);
            ASSERT_NE(driver.dance.state, 0u);
            ASSERT_NE(driver.finisher.state, 0u);
            ++draws;
            attacks += attack(bot, step);
            // Counts agreement. A share near 1 would mean neighbouring bots act in step, and a
            // share near 0 that they always do the opposite; unrelated draws agree half the time.
            sameAsNeighbour += attack(bot, step) == attack(bot + 1, step);
            sameAsNextStep += attack(bot, step) == attack(bot, step + 1);
            // The copy is needed because drawing advances the generator and the driver is const.
            // Under 2 of 4 is an even chance, so it can be compared with the even chance of an
            // attack.
            danceVersusFinisher += (BotRandom(driver.dance).NextInt(4) < 2) == attack(bot, step);
        }
    }
    for (const int count : {attacks, sameAsNeighbour, sameAsNextStep, danceVersusFinisher}) {
        // 256 bots by 64 steps give 16384 draws, for which the standard deviation of such a share
        // is about 0.004. The margin of 0.03 is more than seven times that, so a failure means a
        // pattern and not bad luck.
        EXPECT_NEAR(double(count) / draws, 0.5, 0.03);
    }
}

// In a server world: the system reads each bot's character, target and camera and writes the
// command, the waypoints and the camera back. Two bots close to one target each draw from their
// own stream, so neither attacks on every step alike, nor the two in step with each other.
TEST(ThirdPersonPlayerBotInputSystem, DrivesBotsEachOnItsOwnDraws) {
    bm::World world("ServerWorld", bm::WorldFlags::Game | bm::WorldFlags::Server);
    auto& system = world.GetOrCreateSystem<ThirdPersonPlayerBotInputSystem>();
    const auto character = [&](float3 at) {
        const bm::Entity c = world.CreateEntity();
        world.AddComponent(c, bm::LocalTransform::FromPosition(at));
        world.AddComponent(c, ThirdPersonCharacterControl{});
        Health h;
        h.CurrentHealth = 100.0f;
        world.AddComponent(c, h);
        return c;
    };
    // Builds a bot from three entities: the player with the bot's state and waypoints, the
    // character it controls and its camera. The player links to the other two. The network id
    // picks the bot's random streams.
    const auto bot = [&](int32_t networkId, float3 at, bm::Entity target, std::initializer_list<float3> path) {
        const bm::Entity camera = world.CreateEntity();
        world.AddComponent(camera, OrbitCamera{});
        const bm::Entity player = world.CreateEntity();
        ThirdPersonPlayer p;
        p.ControlledCharacter = character(at);
        p.ControlledCamera = camera;
        world.AddComponent(player, p);
        ServerGameSystem::BotComponent identity;
        identity.NetworkId = networkId;
        world.AddComponent(player, identity);
        NavAgentDifficultyComponent difficulty;
        // Longer than the 40 steps of the test, which last about two thirds of a second, so there
        // can be just one shot.
        difficulty.fireRateDelay = 10.0f;
        // A full blend, so the camera faces the target after one step and can be compared closely
        // at the end.
        difficulty.aimAccuracy = 1.0f;
        difficulty.distanceToFire = 15.0f;
        difficulty.normalMoveSpeed = 0.75f;
        difficulty.pathPointFollowAccuracy = 0.5f;
        world.AddComponent(player, difficulty);
        world.AddComponent(player, ThirdPersonPlayerInputs{});
        NavAgentComponent nav;
        nav.targetEntity = target;
        world.AddComponent(player, nav);
        auto waypoints = world.AddBuffer<WaypointBuffer>(player);
        for (const float3& point : path) waypoints.Add(WaypointBuffer{point});
        return std::pair{player, camera};
    };
    // Half a metre from the first bot and 0.3 m from the second, so both are in finisher reach and
    // draw on each step.
    const bm::Entity target = character({0, 0, 0.5f});
    const auto [first, firstCamera] = bot(1000, {0, 0, 0}, target, {});
    const auto [second, secondCamera] = bot(1001, {0, 0, 0.2f}, target, {});
    // The first waypoint is 0.3 m off and counts as reached, so the first update drops it and the
    // walk starts after that.
    const auto [walker, walkerCamera] = bot(1002, {0, 0, 0}, character({0, 0, 60}), {{0.3f, 0, 0}, {0, 0, 20}, {0, 0, 60}});

    std::vector<bool> attacks[2], expected[2];
    for (uint32_t step = 0; step < 40; ++step) {
        world.SetTime(bm::TimeData{1.0 + step / 60.0, 1.0f / 60.0f});
        system.Update();
        for (int b = 0; b < 2; ++b) {
            attacks[b].push_back(world.GetComponent<ThirdPersonPlayerInputs>(b == 0 ? first : second).AttackPerformed);
            // Works out the expected attack apart from the system: the stream's key is the bot's
            // network id and the number of updates so far, counted from 0.
            expected[b].push_back(BotInputDriver::StepStream(BotInputDriver::kFinisherSeed, 1000u + uint32_t(b), step).NextInt(100) < 50);
        }
        if (step == 0) {
            const auto path = world.GetBuffer<WaypointBuffer>(walker);
            // Has to stop the test when it fails, because the next line reads the first element.
            ASSERT_EQ(path.Length(), 2) << "the reached first waypoint is dropped";
            EXPECT_EQ(path[0].wayPoint, float3(0, 0, 20));
        }
    }
    for (int b = 0; b < 2; ++b) {
        EXPECT_EQ(attacks[b], expected[b]) << "bot " << b;
        // Together with the next check this rules out a bot that attacks on each step or on none,
        // which an equal sequence would allow.
        EXPECT_NE(std::count(attacks[b].begin(), attacks[b].end(), true), 0) << "bot " << b;
        EXPECT_NE(std::count(attacks[b].begin(), attacks[b].end(), false), 0) << "bot " << b;
    }
    EXPECT_NE(attacks[0], attacks[1]);
    EXPECT_EQ(world.GetComponent<ThirdPersonPlayerInputs>(first).ShootPressed.Count, 0u) << "one shot, at the first step";
    // The single shot at time 1 plus the delay of 10, which shows the nav component is written
    // back to the world.
    EXPECT_FLOAT_EQ(world.GetComponent<NavAgentComponent>(first).m_LastShotTime, 11.0f);
    EXPECT_NEAR(world.GetComponent<OrbitCamera>(firstCamera).PlanarForward.z, 1.0f, 1e-6f);
    EXPECT_EQ(world.GetComponent<ThirdPersonPlayerInputs>(walker).MoveInput, bm::float2(0, 0.75f)) << "walks on toward the next";
    EXPECT_NEAR(world.GetComponent<OrbitCamera>(walkerCamera).PlanarForward.z, 1.0f, 1e-6f);
    (void)secondCamera;
}

}  // namespace
}  // namespace game::testing
