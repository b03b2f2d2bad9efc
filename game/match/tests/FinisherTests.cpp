// Finishing moves on a server world: the target search geometry, refusals, the pairing with its
// kill credit, and the spacing of each variant.
#include "engine/core/Log.h"
#include "engine/core/LogCapture.h"
#include "engine/ecs/Ecs.h"
#include "engine/net/GhostComponents.h"
#include "game/player/Health.h"
#include "game/match/PlayerFinisherState.h"
#include "game/match/PlayerFinisherSystem.h"
#include "game/player/PlayerScore.h"
#include "game/player/OrbitCamera.h"
#include "game/player/OwningPlayer.h"
#include "game/player/ThirdPersonCharacterComponent.h"
#include "game/player/ThirdPersonCharacterControl.h"
#include "game/player/ThirdPersonPlayer.h"
#include "game/weapons/ActiveWeapon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace game {
namespace {

// The tests press attack by setting the control flag, step the world and read the components back.
// The target search can also be called on its own, and leaves its result in closestTargetEntity.
class Finisher : public ::testing::Test {
protected:
    void SetUp() override { system_ = &world_.GetOrCreateSystem<PlayerFinisherSystem>(); }

    // Static with the world passed in, so that a test can build the same character in a second
    // world.
    static bm::Entity Body(bm::World& world, const glm::vec3& position, const glm::quat& rotation = glm::quat(1, 0, 0, 0)) {
        const bm::Entity e = world.CreateEntity<ThirdPersonCharacterComponent, ThirdPersonCharacterControl, ActiveWeapon,
                                                PlayerFinisherState, PlayerScore, bm::GhostOwnerIsLocal>();
        world.AddComponent(e, bm::LocalTransform::FromPositionRotation(position, rotation));
        Health h;
        h.MaxHealth = h.CurrentHealth = 100.0f;
        world.AddComponent(e, h);
        return e;
    }
    // With a name the character also gets a player and a camera, linked both ways: the player
    // names its character, and OwningPlayer leads back from the character. Without one there is no
    // name to credit and no camera to turn.
    bm::Entity Character(const glm::vec3& position, const glm::quat& rotation = glm::quat(1, 0, 0, 0),
                         const char* name = nullptr) {
        const bm::Entity e = Body(world_, position, rotation);
        if (name != nullptr) {
            const bm::Entity camera = world_.CreateEntity<OrbitCamera>();
            const bm::Entity player = world_.CreateEntity();
            world_.AddComponent(player, ThirdPersonPlayer{bm::FixedString64Bytes(name), {}, 0, e, camera, false});
            world_.AddComponent(e, OwningPlayer{player});
        }
        return e;
    }
    // Sets the flag and nothing more. It stays up over later steps until the system or the test
    // lowers it.
    void Attack(bm::Entity e) { world_.GetComponentRW<ThirdPersonCharacterControl>(e).IsAttackPerformed = true; }
    const PlayerFinisherState& State(bm::Entity e) { return world_.GetComponent<PlayerFinisherState>(e); }

    bm::World world_{"ServerWorld", bm::WorldFlags::Game | bm::WorldFlags::Server};
    PlayerFinisherSystem* system_ = nullptr;
};

// The float just above or below x whose square plus zz is exactly one.
float UnitPartner(float z) {
    float x = std::sqrt(1.0f - z * z);
    // Moves x one float at a time, down when the sum is over one and up when it is under. It may
    // run out of its 64 tries, so the caller asserts the result.
    for (int i = 0; i < 64 && x * x + z * z != 1.0f; ++i) x = std::nextafter(x, x * x + z * z > 1.0f ? 0.0f : 2.0f);
    return x;
}

TEST_F(Finisher, TargetSearchRangeConeAndTies) {
    const float x = UnitPartner(0.9f);
    // The candidate is then exactly 1 m away, so normalising leaves its forward part at exactly
    // 0.9 and the limit itself is tested.
    ASSERT_EQ(x * x + 0.9f * 0.9f, 1.0f);
    struct Case {
        const char* name;
        std::vector<glm::vec3> candidates;
        int chosen;  // index into candidates, -1 for none
    };
    // Two metres is still in range, while a facing dot of 0.9 is already outside the cone. A
    // target at the same spot is refused, which also keeps an attacker from finding itself. The
    // tied pair both have a squared distance of 1.01, so the one created first is chosen.
    const Case cases[] = {
        {"exactly 2 m", {{0, 0, 2}}, 0},
        {"2.001 m", {{0, 0, 2.001f}}, -1},
        {"same spot", {{0, 0, 0}}, -1},
        {"facing dot exactly 0.9", {{x, 0, 0.9f}}, -1},
        {"behind", {{0, 0, -1}}, -1},
        {"nearer wins", {{0, 0, 1.5f}, {0, 0, 1}}, 1},
        {"tie: earlier wins", {{0.1f, 0, 1}, {-0.1f, 0, 1}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<bm::Entity> made;
        for (const glm::vec3& p : c.candidates) made.push_back(Character(p));
        system_->CheckPlayersInRange(glm::vec3(0), glm::quat(1, 0, 0, 0));
        EXPECT_EQ(system_->closestTargetEntity, c.chosen < 0 ? bm::Entity::Null : made[size_t(c.chosen)]);
        // Characters left over would be candidates in the next case.
        for (const bm::Entity e : made) world_.DestroyEntity(e);
    }
}

TEST_F(Finisher, PairingPlacesTheVictimCreditsTheKillOnceAndTurnsItsCamera) {
    const bm::Entity attacker = Character({0, 0, 0}, glm::quat(1, 0, 0, 0), "Ada");
    const bm::Entity victim = Character({0, 0, 1.5f}, glm::quat(1, 0, 0, 0), "Bo");
    Attack(attacker);
    world_.Step(1.0f / 60.0f);

    const PlayerFinisherState& a = State(attacker);
    const PlayerFinisherState& v = State(victim);
    EXPECT_TRUE(a.IsPlayerAttecker && a.IsInFinisherState && !a.IsPlayerVictim);
    EXPECT_TRUE(v.IsPlayerVictim && v.IsInFinisherState && !v.IsPlayerAttecker);
    EXPECT_EQ(a.AnimationIndex, v.AnimationIndex);
    // The expected place depends on the variant drawn, so it is read from the table by the index
    // the pair shares.
    const float spacing = PlayerFinisherSystem::GetAnimationDistanceBasedOnIndex(a.AnimationIndex);
    // The attacker stands at the origin facing +Z, so the victim is moved along that axis from 1.5
    // m to the variant's spacing.
    EXPECT_NEAR(world_.GetComponent<bm::LocalTransform>(victim).Position.z, spacing, 1e-6f);
    const glm::vec3 victimFacing = world_.GetComponent<bm::LocalTransform>(victim).Forward();
    // Both start out facing +Z; the victim is turned round to look at its attacker.
    EXPECT_NEAR(victimFacing.z, -1.0f, 1e-5f);

    const PlayerScore& score = world_.GetComponent<PlayerScore>(attacker);
    EXPECT_EQ(score.Kills, 1);
    EXPECT_EQ(score.Finishers, 1);
    EXPECT_EQ(score.KilledPlayer, "Bo");
    // The attacker's own score carries both names of the kill, its own included.
    EXPECT_EQ(score.KilledBy, "Ada");
    EXPECT_EQ(world_.GetComponent<PlayerScore>(victim).KilledBy, "Ada");
    EXPECT_TRUE(world_.GetComponent<Health>(victim).PlayerDataSent) << "a later hit must not credit it again";
    // The camera is reached by way of the player, as the character holds no link to it. It must
    // end up facing the same way as the turned victim.
    const bm::Entity victimPlayer = world_.GetComponent<OwningPlayer>(victim).Entity;
    const bm::Entity camera = world_.GetComponent<ThirdPersonPlayer>(victimPlayer).ControlledCamera;
    EXPECT_NEAR(world_.GetComponent<OrbitCamera>(camera).PlanarForward.z, -1.0f, 1e-6f);
    EXPECT_TRUE(world_.GetComponent<ThirdPersonCharacterControl>(attacker).IsInFinisherState);
    EXPECT_TRUE(world_.GetComponent<ThirdPersonCharacterControl>(victim).IsInFinisherState);

    // The attacker's flag stays up until the control drops it; meanwhile its turns are refused.
    bm::LogCapture log;
    // A successful finisher leaves the attack flag up, so this step sees a press from someone
    // already in a finisher. It is refused with one log line and gives no second kill.
    world_.Step(1.0f / 60.0f);
    EXPECT_EQ(log.Count("<color=red>Can not perform attack.</color>"), 1u);
    EXPECT_EQ(world_.GetComponent<PlayerScore>(attacker).Kills, 1);
}

TEST_F(Finisher, MutualAttackMakesTheFirstTheAttackerAndRefusesTheSecond) {
    const bm::Entity first = Character({0, 0, 0});
    // Turned by half a circle, so the two face each other and each is a valid target for the
    // other.
    const bm::Entity second = Character({0, 0, 1}, glm::angleAxis(3.14159265f, glm::vec3(0, 1, 0)));
    Attack(first);
    Attack(second);
    bm::LogCapture log;
    world_.Step(1.0f / 60.0f);
    EXPECT_TRUE(State(first).IsPlayerAttecker);
    EXPECT_TRUE(State(second).IsPlayerVictim);
    // The first character is handled first and pairs the second within the same update. When the
    // second's turn comes it is already a victim, so its own press is refused.
    EXPECT_EQ(log.Count("<color=red>Can not perform attack.</color>"), 1u);
    EXPECT_EQ(world_.GetComponent<PlayerScore>(second).Kills, 0);
}

// A victim is held only while its attacker lives: one whose attacker died or left mid-move is let
// go alive, free to act, and a later killer is credited.
TEST_F(Finisher, AVictimWhoseAttackerDiedOrLeftIsReleased) {
    struct Case {
        const char* what;
        void (*toAttacker)(bm::World&, bm::Entity);
        bool released;
    };
    // The first case is the control: with the attacker alive the victim must stay held, so a
    // release in the other two is due to the attacker.
    const Case cases[] = {
        {"attacker alive", [](bm::World&, bm::Entity) {}, false},
        {"attacker dead", [](bm::World& w, bm::Entity a) { w.GetComponentRW<Health>(a).CurrentHealth = 0.0f; }, true},
        {"attacker left", [](bm::World& w, bm::Entity a) { w.DestroyEntity(a); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bm::Entity attacker = Character({0, 0, 0});
        const bm::Entity victim = Character({0, 0, 1.5f});
        Attack(attacker);
        world_.Step(1.0f / 60.0f);
        ASSERT_TRUE(State(victim).IsPlayerVictim);
        c.toAttacker(world_, attacker);
        bm::LogCapture log;
        world_.Step(1.0f / 60.0f);
        // The attacker may no longer exist here, so just the victim is looked at.
        const PlayerFinisherState& v = State(victim);
        EXPECT_EQ(v.IsPlayerVictim, !c.released);
        EXPECT_EQ(v.IsInFinisherState, !c.released);
        EXPECT_EQ(world_.GetComponent<ThirdPersonCharacterControl>(victim).IsInFinisherState, !c.released);
        EXPECT_FALSE(world_.GetComponent<Health>(victim).IsDead());
        // The pairing marked this death as already credited. The release takes the mark back,
        // otherwise a later killer would get nothing.
        EXPECT_EQ(world_.GetComponent<Health>(victim).PlayerDataSent, !c.released);
        EXPECT_EQ(log.Count("[Server] Finisher victim " + std::to_string(victim.Index) + " released: its attacker is gone"),
                  c.released ? 1u : 0u);
        // One case has already destroyed its attacker, so existence is checked first.
        for (const bm::Entity e : {attacker, victim})
            if (world_.Exists(e)) world_.DestroyEntity(e);
    }
}

// A press held through a refusal is reported once, however long it is held; a new press is
// reported again.
TEST_F(Finisher, ARefusedPressIsLoggedOnceWhileItIsHeld) {
    const bm::Entity victim = Character({0, 0, 0});
    // Puts the character straight into the victim state without a pairing, so its presses are
    // refused.
    world_.GetComponentRW<PlayerFinisherState>(victim).IsPlayerVictim = true;
    world_.GetComponentRW<PlayerFinisherState>(victim).IsInFinisherState = true;
    const char* const refusal = "<color=red>Can not perform attack.</color>";
    bm::LogCapture log;
    Attack(victim);
    for (int i = 0; i < 30; ++i) world_.Step(1.0f / 60.0f);
    EXPECT_EQ(log.Count(refusal), 1u);
    EXPECT_TRUE(world_.GetComponent<ThirdPersonCharacterControl>(victim).IsAttackPerformed) << "the flag keeps its value";

    world_.GetComponentRW<ThirdPersonCharacterControl>(victim).IsAttackPerformed = false;
    // The system has to run once with the flag down; without this step the next press would look
    // like the old one still held.
    world_.Step(1.0f / 60.0f);
    Attack(victim);
    world_.Step(1.0f / 60.0f);
    // Holding the second press for another step must not add a third line.
    world_.Step(1.0f / 60.0f);
    EXPECT_EQ(log.Count(refusal), 2u);
}

TEST_F(Finisher, ANearerDeadOrShieldedTargetBlocksTheFinisherAndKeepsTheAttack) {
    for (const bool shielded : {false, true}) {
        SCOPED_TRACE(shielded ? "shielded" : "dead");
        const bm::Entity attacker = Character({0, 0, 0});
        const bm::Entity blocker = Character({0, 0, 1});
        // Within range and in the cone, so it would be a valid target if the search passed over
        // the one in front.
        const bm::Entity behind = Character({0, 0, 1.8f});
        Health& h = world_.GetComponentRW<Health>(blocker);
        // The search picks the nearest character first and judges its health afterwards, so a dead
        // or shielded one at 1 m is not replaced by the one at 1.8 m.
        if (shielded) h.IsShieldActivated = true; else h.CurrentHealth = 0.0f;
        Attack(attacker);
        world_.Step(1.0f / 60.0f);
        EXPECT_FALSE(State(attacker).IsInFinisherState);
        EXPECT_FALSE(State(behind).IsInFinisherState);
        EXPECT_FALSE(State(attacker).HookAttack);
        // A blocked attack differs from a miss: the flag stays up and no hook attack starts, so
        // the press can still succeed on a later step.
        EXPECT_TRUE(world_.GetComponent<ThirdPersonCharacterControl>(attacker).IsAttackPerformed);
        for (const bm::Entity e : {attacker, blocker, behind}) world_.DestroyEntity(e);
    }
}

TEST_F(Finisher, AnAttackThatFindsNobodyBecomesTheHookAttack) {
    const bm::Entity attacker = Character({0, 0, 0});
    Attack(attacker);
    world_.Step(1.0f / 60.0f);
    EXPECT_TRUE(State(attacker).HookAttack);
    // On a miss the press is used up and passed on as HookAttack.
    EXPECT_FALSE(world_.GetComponent<ThirdPersonCharacterControl>(attacker).IsAttackPerformed);
}

TEST(FinisherSpacing, TableWithOneMetreOutsideTheVariants) {
    // Indexed by variant, 0 to 10; the last two share 1.28 m. An index on either side of the table
    // falls back to 1 m.
    const float expected[] = {0.464f, 1.185f, 1.029f, 1.649f, 0.91f, 0.841f, 1.226f, 0.942f, 0.724f, 1.28f, 1.28f};
    for (int i = 0; i <= 10; ++i) EXPECT_FLOAT_EQ(PlayerFinisherSystem::GetAnimationDistanceBasedOnIndex(i), expected[i]) << i;
    for (const int outside : {-1, 11, 1000}) EXPECT_FLOAT_EQ(PlayerFinisherSystem::GetAnimationDistanceBasedOnIndex(outside), 1.0f);
}

// A crowd on a coarse lattice (many equal distances): the search over nearby cells picks what a
// scan over every character in query order picks.
TEST_F(Finisher, CrowdTargetsMatchTheScanOverEveryCharacter) {
    // A fixed seed, so each run checks the same crowd and the same turns.
    std::mt19937 random(9);
    std::uniform_int_distribution<int> cell(-12, 12);
    std::uniform_real_distribution<float> yaw(0.0f, 6.2831853f);
    std::vector<bm::Entity> crowd;
    // Positions lie on a half-metre grid from -6 to 6 m, 625 places for 400 characters, so equal
    // distances and shared spots are common. That is where a wrong tie rule would show.
    for (int i = 0; i < 400; ++i) crowd.push_back(Character(glm::vec3(float(cell(random)) * 0.5f, 0, float(cell(random)) * 0.5f)));
    int found = 0;
    for (int q = 0; q < 300; ++q) {
        // Searches from a crowd member's own place, so the searcher is among the candidates and
        // must drop out by its zero distance.
        const glm::vec3 from = world_.GetComponent<bm::LocalTransform>(crowd[size_t(q)]).Position;
        const glm::quat rotation = glm::angleAxis(std::round(yaw(random) * 4.0f) / 4.0f, glm::vec3(0, 1, 0));
        const glm::vec3 forward = rotation * glm::vec3(0, 0, 1);
        bm::Entity expected = bm::Entity::Null;
        float best = std::numeric_limits<float>::max();
        for (const bm::Entity e : crowd) {
            const glm::vec3 d = world_.GetComponent<bm::LocalTransform>(e).Position - from;
            const float s = glm::dot(d, d);
            // The same limits as the search: 2 m inclusive on the squared distance, not the same
            // spot, and a facing dot strictly above 0.9. The zero test comes before the division.
            if (s > 4.0f || s == 0.0f || !(glm::dot(forward, d / std::sqrt(s)) > 0.9f)) continue;
            // Strictly less, so among equal distances the earlier character stays. This relies on
            // the crowd being listed in creation order.
            if (s < best) {
                best = s;
                expected = e;
            }
        }
        system_->CheckPlayersInRange(from, rotation);
        EXPECT_EQ(system_->closestTargetEntity, expected) << "query " << q;
        found += expected.IsNull() ? 0 : 1;
    }
    // Two searches that both find nobody also agree, so at least a third of the queries must have
    // a real target.
    EXPECT_GT(found, 100);
}

// A pairing moves its victim; an attacker later in the same update searches where it stands now.
TEST_F(Finisher, ALaterAttackerSeesTheVictimWhereThePairingPutIt) {
    // The victim comes from off the attacker's axis and lands on it at the variant's spacing. A
    // first world tells that spacing (the variant draw is seeded, so a fresh system repeats it).
    const glm::vec3 victimStart = 2.0f * glm::vec3(std::sin(0.4f), 0, std::cos(0.4f));
    float spacing = 0.0f;
    {
        bm::World first{"ServerWorld", bm::WorldFlags::Game | bm::WorldFlags::Server};
        first.GetOrCreateSystem<PlayerFinisherSystem>();
        const bm::Entity attacker = Body(first, {0, 0, 0});
        const bm::Entity victim = Body(first, victimStart);
        first.GetComponentRW<ThirdPersonCharacterControl>(attacker).IsAttackPerformed = true;
        first.Step(1.0f / 60.0f);
        // The attacker faces +Z from the origin, so the victim's z is its distance after the move.
        spacing = first.GetComponent<bm::LocalTransform>(victim).Position.z;
    }
    ASSERT_GT(spacing, 0.4f);
    const bm::Entity attacker = Character({0, 0, 0});
    const bm::Entity victim = Character(victimStart);
    // Facing -X from beside the victim's new spot: its old spot is outside this one's cone.
    const bm::Entity later = Character({0.9f, 0, spacing}, glm::angleAxis(-1.5707964f, glm::vec3(0, 1, 0)));
    Attack(attacker);
    Attack(later);
    world_.Step(1.0f / 60.0f);
    ASSERT_TRUE(State(attacker).IsPlayerAttecker);
    // The field keeps the result of the last search of the update, which is the later attacker's.
    EXPECT_EQ(system_->closestTargetEntity, victim);
    // HookAttack would be set had the search found nobody, as it would if it still used the
    // victim's old position.
    EXPECT_FALSE(State(later).HookAttack);
}

}  // namespace
}  // namespace game
