// Animation state handling: the finisher end on the server, the state word and its priority list,
// the client's input lock, and the IK, layer, socket and weapon visibility for own and remote
// characters.
#include "engine/core/Log.h"
#include "engine/ecs/Ecs.h"
#include "engine/ecs/Jobs.h"
#include "engine/ecs/Transforms.h"
#include "engine/net/GhostComponents.h"
#include "game/match/ClientPlayerAnimationIKHandlerSystem.h"
#include "game/match/ClientPlayerAnimationStateHandlerSystem.h"
#include "game/player/Health.h"
#include "game/match/PlayerAnimationStateHandlerSystem.h"
#include "game/match/PlayerAnimationStates.h"
#include "game/match/PlayerFinisherState.h"
#include "game/match/ThirdPersonPlayerAnimationSystem.h"
#include "engine/animation/AnimationLibrary.h"
#include "game/player/CharacterAnimationSystem.h"
#include "game/player/AnimationEventHashes.h"
#include "game/player/CharacterAnimator.h"
#include "game/player/GameplayInputSwitch.h"
#include "game/player/PlayerStateHolder.h"
#include "game/player/RenderVisible.h"
#include "game/player/ThirdPersonCharacterComponent.h"
#include "game/player/ThirdPersonCharacterControl.h"
#include "game/player/tests/AnimatorFixture.h"
#include "game/weapons/ActiveWeapon.h"
#include "engine/core/LogCapture.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

namespace game {
namespace {

using testing::Pick;

// Keeps each switch request in call order, so a test can compare the whole sequence. An empty list
// means that the input was left alone, which differs from being switched on again. The test sets
// menuShown itself to pose as an open menu.
class RecordingInputSwitch final : public GameplayInputSwitch {
public:
    void ManageInputActionStatus(bool enable) override { calls.push_back(enable); }
    bool IsMenuShown() const override { return menuShown; }
    std::vector<bool> calls;
    bool menuShown = false;
};

// Base for the tests that need a world. A test calls UseWorld first, since Make and the accessors
// dereference world_, then builds characters with Make, changes their components or animator state
// and calls Run. The accessors read the results back from components and from the animator that
// the test and the character share.
class StateHandling : public ::testing::Test {
protected:
    // The handles belong to the world that was current in Make and mean nothing after another
    // UseWorld. The animator in states is the same object the CharacterAnimator component points
    // at, so Enter and Advance in a test change what the systems see.
    struct Character {
        bm::Entity entity, weapon, weaponSocket, sprintSocket, animationSocket;
        testing::StatesAnimator states;
    };

    // Replaces the previous world, so its entities and systems go with it. The role decides which
    // systems Run updates: a server world gets the state word written, a client world keeps
    // whatever the test stored there.
    void UseWorld(bm::WorldFlags role) {
        world_ = std::make_unique<bm::World>("World", bm::WorldFlags::Game | role);
    }

    // Builds a standing, healthy, unarmed-by-nobody-else character: on the ground, at 100 health,
    // with its own weapon and sockets and no finisher flag set. A test then changes just the field
    // it is about. Passing false leaves out the local owner tag, which makes the character a
    // remote one.
    std::unique_ptr<Character> Make(bool local = true) {
        auto c = std::make_unique<Character>();
        bm::World& w = *world_;
        c->weaponSocket = w.CreateEntity<bm::LocalTransform>();
        c->sprintSocket = w.CreateEntity<bm::LocalTransform>();
        c->animationSocket = w.CreateEntity<bm::LocalTransform>();
        // The animation socket starts under the weapon socket. The pose code moves it between this
        // parent and the sprint socket, and SocketParent shows which one it picked last.
        w.AddComponent(c->animationSocket, bm::Parent{c->weaponSocket});
        c->weapon = w.CreateEntity<RenderVisible>();
        c->entity = w.CreateEntity<PlayerFinisherState, PlayerStateHolder>();
        if (local) w.AddComponent<bm::GhostOwnerIsLocal>(c->entity);
        ThirdPersonCharacterComponent component{};
        component.WeaponSocketEntity = c->weaponSocket;
        component.WeaponSocketSprintEntity = c->sprintSocket;
        component.WeaponAnimationSocketEntity = c->animationSocket;
        w.AddComponent(c->entity, component);
        ThirdPersonCharacterControl control{};
        // Without this a character that does nothing would get the NotGrounded word instead of
        // None, as the airborne row of the priority table shows.
        control.IsGrounded = true;
        w.AddComponent(c->entity, control);
        Health health{};
        health.MaxHealth = health.CurrentHealth = 100.0f;
        w.AddComponent(c->entity, health);
        w.AddComponent(c->entity, ActiveWeapon{c->weapon, {}, 0, {}});
        w.AddComponentObject(c->entity, CharacterAnimator{c->states.animator});
        return c;
    }

    // One frame of the handlers, in the order they depend on. In a server world the state word is
    // written first, so the pose code that follows works from this frame's word and not the last
    // one. The IK handler is added in client worlds only, so IK values checked in a server world
    // come from the two state handlers.
    void Run() {
        if (bm::HasAny(world_->Flags(), bm::WorldFlags::Server)) world_->GetOrCreateSystem<PlayerAnimationStateHandlerSystem>().Update();
        ClientPlayerAnimationStateHandlerSystem& handler = world_->GetOrCreateSystem<ClientPlayerAnimationStateHandlerSystem>();
        // Handed over before each update because a new world brings a new handler, which would
        // otherwise not report to input_.
        handler.SetInputSwitch(&input_);
        handler.Update();
        if (bm::HasAny(world_->Flags(), bm::WorldFlags::Client)) world_->GetOrCreateSystem<ClientPlayerAnimationIKHandlerSystem>().Update();
    }

    ThirdPersonCharacterControl& Control(const Character& c) { return world_->GetComponentRW<ThirdPersonCharacterControl>(c.entity); }
    PlayerFinisherState& Finisher(const Character& c) { return world_->GetComponentRW<PlayerFinisherState>(c.entity); }
    PlayerStateHolder& Holder(const Character& c) { return world_->GetComponentRW<PlayerStateHolder>(c.entity); }
    // Reads the plain number that is compared with PlayerStates by cast. PlayerCurrentState holds
    // the same state as an enum and is checked separately in the priority table.
    uint32_t State(const Character& c) { return world_->GetComponent<PlayerStateHolder>(c.entity).StateIndex; }
    bool WeaponShown(const Character& c) { return world_->IsEnabled<RenderVisible>(c.weapon); }
    bm::Entity SocketParent(const Character& c) { return world_->GetComponent<bm::Parent>(c.animationSocket).Value; }
    float Layer1(const Character& c) { return c.states.animator->LayerWeight(1); }
    // Looks at the first two-bone chain alone, as AimIk does for the first aim chain. Tests that
    // care about each chain loop over the animator's counts instead.
    float Ik(const Character& c) { return c.states.animator->TwoBoneIK(0).PositionWeight; }
    float AimIk(const Character& c) { return c.states.animator->AimIK(0).Weight; }

    std::unique_ptr<bm::World> world_;
    RecordingInputSwitch input_;
};

// The tracked constants are hashes of state names, so the strings here must match letter for
// letter, "Attecker" included. Renaming a state without updating its constant would leave the
// handlers waiting for a state that is never reported.
TEST(AnimationStates, TrackedStateHashesAreTheControllersStateNames) {
    EXPECT_EQ(bm::AnimationNameHash("Dance Blend Tree State"), PlayerAnimationStates::kDance);
    EXPECT_EQ(bm::AnimationNameHash("Victim Blend Tree"), PlayerAnimationStates::kVictim);
    EXPECT_EQ(bm::AnimationNameHash("Attecker Blend Tree"), PlayerAnimationStates::kAttacker);
    EXPECT_EQ(bm::AnimationNameHash("Hook_Attack"), PlayerAnimationStates::kHookAttack);
    EXPECT_EQ(AnimationEventHashes::OnAnimationComplete, bm::AnimationNameHash("OnAnimationComplete"));
}

TEST_F(StateHandling, TheVictimDiesOnceAtTheEndOfItsFinisherOnTheServer) {
    UseWorld(bm::WorldFlags::Server);
    auto victim = Make();
    // The 3 is the AnimationIndex. It is there to show that the end of the finisher clears the
    // flags but leaves the index as it was.
    Finisher(*victim) = PlayerFinisherState{true, false, 3, true, false};
    bm::LogCapture log;
    // Brackets the point where the finisher counts as over: at 0.90 the victim still has full
    // health, and at 0.96 it must be dead.
    victim->states.Enter(Pick::Victim, 0.90f);
    Run();
    EXPECT_EQ(world_->GetComponent<Health>(victim->entity).CurrentHealth, 100.0f) << "not yet at the end";
    EXPECT_EQ(State(*victim), static_cast<uint32_t>(PlayerStates::Victim));

    victim->states.Advance(0.06f);
    // Confirms that Advance moves normalized time, 0.90 + 0.06 = 0.96. If the fixture's clip
    // timing changed, the test would stop here and not with a misleading health failure.
    ASSERT_NEAR(victim->states.animator->CurrentStateInfo(0).NormalizedTime, 0.96f, 1e-5f);
    Run();
    // A further update at 0.97, still past the end and still in the victim state. The log count
    // below must stay at one, so the kill may not repeat on later frames.
    victim->states.Advance(0.01f);
    Run();
    EXPECT_EQ(world_->GetComponent<Health>(victim->entity).CurrentHealth, 0.0f);
    EXPECT_EQ(log.Count("[Server] Player Is Dead!"), 1u);
    const PlayerFinisherState& finisher = Finisher(*victim);
    EXPECT_FALSE(finisher.IsPlayerVictim || finisher.IsPlayerAttecker || finisher.IsInFinisherState);
    EXPECT_EQ(finisher.AnimationIndex, 3);
    // The animator is still in the victim clip, yet the word is Dead: death outranks the finisher
    // state.
    EXPECT_EQ(State(*victim), static_cast<uint32_t>(PlayerStates::Dead));
}

// Each row sets up a fresh character, runs one frame and checks the word. Rows that combine
// conditions fix the ranking: airborne beats sprint, sprint beats a running finisher, and death
// beats sprint. Crouch with reload has a word of its own rather than one of the two winning.
TEST_F(StateHandling, ServerStateWordFromStateAndPriorityList) {
    UseWorld(bm::WorldFlags::Server);
    struct Case {
        const char* name;
        Pick pick;
        float time;
        // The columns follow this order in the rows below. No column stands for a finisher flag,
        // so the victim and attacker words must come from the animator's state, even as early as
        // 0.03.
        bool sprint, grounded, crouch, reloading, dancing, dead;
        PlayerStates state;
    };
    const Case cases[] = {
        {"victim at 0.03", Pick::Victim, 0.03f, false, true, false, false, false, false, PlayerStates::Victim},
        {"attacker at 0.03", Pick::Attacker, 0.03f, false, true, false, false, false, false, PlayerStates::Attacker},
        {"hook attack", Pick::HookAttack, 0.5f, false, true, false, false, false, false, PlayerStates::HookAttack},
        {"finisher while sprinting", Pick::Attacker, 0.5f, true, true, false, false, false, false, PlayerStates::Sprint},
        {"sprint in the air", Pick::Idle, 0.5f, true, false, false, false, false, false, PlayerStates::NotGrounded},
        {"crouch and reload", Pick::Idle, 0.5f, false, true, true, true, false, false, PlayerStates::CrouchRelaod},
        {"crouch", Pick::Idle, 0.5f, false, true, true, false, false, false, PlayerStates::Crouch},
        {"reload", Pick::Idle, 0.5f, false, true, false, true, false, false, PlayerStates::Relaod},
        {"dance", Pick::Dance, 0.5f, false, true, false, false, true, false, PlayerStates::Dance},
        {"airborne", Pick::Idle, 0.5f, false, false, false, false, false, false, PlayerStates::NotGrounded},
        {"standing", Pick::Idle, 0.5f, false, true, false, false, false, false, PlayerStates::None},
        {"dead beats sprint", Pick::Idle, 0.5f, true, true, false, false, false, true, PlayerStates::Dead},
    };
    for (const Case& c : cases) {
        auto character = Make();
        ThirdPersonCharacterControl& control = Control(*character);
        control.Sprint = c.sprint;
        control.IsGrounded = c.grounded;
        control.Crouch = c.crouch;
        control.IsReloading = c.reloading;
        control.IsDancing = c.dancing;
        // Death is given through health alone, with no flag, since that is what the state word has
        // to be derived from.
        if (c.dead) world_->GetComponentRW<Health>(character->entity).CurrentHealth = 0.0f;
        character->states.Enter(c.pick, c.time);
        Run();
        EXPECT_EQ(State(*character), static_cast<uint32_t>(c.state)) << c.name;
        // The number and the enum are stored side by side, and a change that updates one without
        // the other would fail here.
        EXPECT_EQ(Holder(*character).PlayerCurrentState, c.state) << c.name;
        // Removes the character so that the next row's update handles just its own. Its weapon and
        // socket entities stay behind.
        world_->DestroyEntity(character->entity);
    }
}

// On the server's workers a crowd ends where one pass in query order leaves it: state words,
// finisher and idle flags, weapons, sockets, layer and IK weights and targets, bit for bit, with
// every state and control mix, IK objects on some, and two characters sharing a weapon or an
// animator (the later one's visibility or layer weight stays, as in one pass).
TEST_F(StateHandling, ACrowdOnTheWorkersEndsAsOnePassInQueryOrder) {
    // Holds copies, because the next UseWorld destroys the world they were read from. The parents
    // are entity handles from two different worlds. They can be compared because both runs create
    // their entities in the same order.
    struct Outcome {
        std::vector<PlayerStateHolder> holders;
        std::vector<bool> flags;  // finisher flag of the control, then the weapon shown, per character
        std::vector<bm::Entity> parents;
        std::vector<float> weights;  // layer 1, then every IK weight and target coordinate
    };
    enum class Shared { Weapon, Animator };
    // Builds the crowd, plays three updates and returns the outcome. Nothing in it is random, so
    // two calls with the same sharing mode may differ through the worker count alone.
    const auto play = [&](const int workers, const Shared shared) {
        bm::Jobs::SetWorkerCount(workers);
        UseWorld(bm::WorldFlags::Server);
        std::vector<std::unique_ptr<Character>> crowd;
        bm::World& w = *world_;
        for (int i = 0; i < 120; ++i) {
            crowd.push_back(Make());
            Character& c = *crowd.back();
            ThirdPersonCharacterControl& control = Control(c);
            // Different divisors spread the flags so that they meet in many mixes. Character 27,
            // for example, leaves 2 by 5 and 3 by 6, so it crouches and reloads at once. Character
            // 8 leaves 1 by 7 and 0 by 4, so it sprints in the air.
            control.Sprint = i % 7 == 1;
            control.Crouch = i % 5 == 2;
            control.IsReloading = i % 6 == 3;
            control.IsDancing = i % 9 == 4;
            control.IsGrounded = i % 4 != 0;
            // Even characters start with the flag set and odd ones without it. The flag is read
            // back at the end, so a write that went to the wrong character would show.
            control.IsInFinisherState = i % 2 == 0;
            control.MoveAxisValue = bm::float2(i % 3 == 0 ? 0.0f : 0.5f, 0.0f);
            if (i % 13 == 5) w.GetComponentRW<Health>(c.entity).CurrentHealth = 0.0f;
            // Even characters get a transform and target objects, so they have a different
            // component set from the odd ones and are stored apart from them. Every fourth also
            // has a left hand hint, while the left hand target stays unset for the whole crowd.
            if (i % 2 == 0) {
                w.AddComponent(c.entity, bm::LocalToWorld{glm::translate(glm::mat4(1.0f), glm::vec3(float(i), 0.0f, 2.0f))});
                const bm::Entity aim = w.CreateEntity();
                w.AddComponent(aim, bm::LocalToWorld{glm::translate(glm::mat4(1.0f), glm::vec3(float(i), 1.5f, 9.0f))});
                // Fetched after the components were added, as adding one moves the entity to other
                // storage and a reference taken before could point at the old place. The control
                // reference above is not used past that point for the same reason.
                ThirdPersonCharacterComponent& component = w.GetComponentRW<ThirdPersonCharacterComponent>(c.entity);
                component.AnimatorTargetPoint = component.RightHandTwoBoneIKTarget = aim;
                if (i % 4 == 0) component.LeftHandTwoBoneIKHint = aim;
            }
            // Start times run from 0 to 7 * 0.15 = 1.05, so some clips begin past their end. The
            // three steps of 0.1 below carry others over it while the crowd is being updated.
            c.states.Enter(static_cast<Pick>(i % 5), float(i % 8) * 0.15f);
        }
        // Shown by character 11, hidden by character 41 (dancing) after it in query order (both without
        // IK objects, so in one archetype); or 41 runs on 11's animator, whose layer weight then
        // ends as 41 leaves it.
        if (shared == Shared::Weapon) {
            w.GetComponentRW<ActiveWeapon>(crowd[41]->entity).Entity = crowd[11]->weapon;
        } else {
            // Only the component is redirected. Character 41's own states object keeps its old
            // animator, which no system touches from here on, so the shared result has to be read
            // through character 11.
            w.GetComponentObject<CharacterAnimator>(crowd[41]->entity).Animator = crowd[11]->states.animator;
        }
        // The patterns above give neither 11 nor 41 any sprint, crouch, reload, dance or airborne
        // flag, and both are alive. This dance is therefore the one control flag between them, and
        // makes the two want opposite results for what they share.
        Control(*crowd[41]).IsDancing = true;
        // Several updates let state words change along the way, so each frame also starts from
        // what the workers left in the frame before.
        for (int update = 0; update < 3; ++update) {
            Run();
            for (auto& c : crowd) c->states.Advance(0.1f);
        }
        Outcome out;
        for (const auto& c : crowd) {
            out.holders.push_back(w.GetComponent<PlayerStateHolder>(c->entity));
            out.flags.push_back(w.GetComponent<ThirdPersonCharacterControl>(c->entity).IsInFinisherState);
            out.flags.push_back(WeaponShown(*c));
            out.parents.push_back(SocketParent(*c));
            bm::Animator& a = *c->states.animator;  // the IK accessors are for writing too
            out.weights.push_back(a.LayerWeight(1));
            for (size_t i = 0; i < a.TwoBoneIKCount(); ++i) {
                const bm::TwoBoneIKSettings& ik = a.TwoBoneIK(i);
                out.weights.insert(out.weights.end(), {ik.PositionWeight, ik.Target.x, ik.Target.y, ik.Target.z, ik.Hint.x,
                                                       ik.Hint.z, float(ik.HasTarget), float(ik.HasHint)});
            }
            for (size_t i = 0; i < a.AimIKCount(); ++i) {
                const bm::AimIKSettings& ik = a.AimIK(i);
                out.weights.insert(out.weights.end(), {ik.Weight, ik.Target.x, ik.Target.y, ik.Target.z, float(ik.HasTarget)});
            }
        }
        // Checked inside each run, the one-worker run included. Comparing the two runs alone would
        // also pass if both kept the wrong character's choice.
        if (shared == Shared::Weapon) {
            EXPECT_FALSE(WeaponShown(*crowd[11])) << workers << " workers: the later character's choice stays";
        } else {
            EXPECT_EQ(Layer1(*crowd[11]), 0.0f) << workers << " workers: the later character's layer weight stays";
        }
        // The worker count is set for the whole process and not per world, so it is put back
        // before other tests run.
        bm::Jobs::SetWorkerCount(0);
        return out;
    };
    // The two kinds of sharing are played separately, each with its own pair of runs, so a failure
    // names the one that broke.
    for (const Shared shared : {Shared::Weapon, Shared::Animator}) {
        SCOPED_TRACE(shared == Shared::Weapon ? "a shared weapon" : "a shared animator");
        const Outcome one = play(1, shared);
        const Outcome many = play(8, shared);
        // Sizes are asserted first because the loop indexes both outcomes with one counter. The
        // weights get the same check before memcmp reads both arrays by the first one's length.
        ASSERT_EQ(one.holders.size(), many.holders.size());
        std::vector<uint32_t> seen;
        for (size_t i = 0; i < one.holders.size(); ++i) {
            EXPECT_EQ(one.holders[i].StateIndex, many.holders[i].StateIndex) << "character " << i;
            EXPECT_EQ(one.holders[i].PlayerCurrentState, many.holders[i].PlayerCurrentState) << "character " << i;
            EXPECT_EQ(one.holders[i].IsIdel, many.holders[i].IsIdel) << "character " << i;
            EXPECT_EQ(one.parents[i], many.parents[i]) << "character " << i;
            if (std::find(seen.begin(), seen.end(), one.holders[i].StateIndex) == seen.end()) seen.push_back(one.holders[i].StateIndex);
        }
        EXPECT_EQ(one.flags, many.flags);
        ASSERT_EQ(one.weights.size(), many.weights.size());
        // Compares bits, not values: 0.0 and -0.0 count as different, and a NaN matches only the
        // same NaN. An ordinary float comparison would do the opposite in both cases.
        EXPECT_EQ(std::memcmp(one.weights.data(), many.weights.data(), one.weights.size() * sizeof(float)), 0);
        // Guards the test itself. If a change to the patterns left the crowd in a few states, the
        // runs could agree without having exercised much.
        EXPECT_GE(seen.size(), 7u) << "the crowd should cover most state words";
    }
}

// Takes one character through three poses in turn, so each step also shows that the previous pose
// was undone. Reloading turns the IK off and moves the weapon to the sprint socket, while the
// upper body layer stays on.
TEST_F(StateHandling, PoseOfOwnCharactersByState) {
    UseWorld(bm::WorldFlags::Server);
    auto c = Make();
    Control(*c).Crouch = true;
    Control(*c).IsReloading = true;
    Run();
    EXPECT_EQ(State(*c), static_cast<uint32_t>(PlayerStates::CrouchRelaod));
    EXPECT_EQ(Ik(*c), 0.0f);
    EXPECT_EQ(AimIk(*c), 0.0f);
    EXPECT_EQ(Layer1(*c), 1.0f);
    EXPECT_EQ(SocketParent(*c), c->sprintSocket);

    // Crouch is still set, so this isolates the reload: the IK weights and the weapon socket must
    // return by themselves.
    Control(*c).IsReloading = false;
    Run();
    EXPECT_EQ(Ik(*c), 1.0f);
    EXPECT_EQ(AimIk(*c), 1.0f);
    EXPECT_EQ(SocketParent(*c), c->weaponSocket);

    // Crouch is cleared too, since the word should come from the hook attack clip and nothing
    // else.
    Control(*c).Crouch = false;
    c->states.Enter(Pick::HookAttack, 0.5f);
    Run();
    EXPECT_EQ(State(*c), static_cast<uint32_t>(PlayerStates::HookAttack));
    EXPECT_EQ(Ik(*c), 0.0f);
    EXPECT_EQ(Layer1(*c), 1.0f) << "the own screen keeps the upper body during the hook attack";
    EXPECT_EQ(SocketParent(*c), c->sprintSocket);
}

TEST_F(StateHandling, IkTargetsAreTheLinkedObjectsInTheCharactersSpaceAndMissingOnesAimAtNothing) {
    UseWorld(bm::WorldFlags::Server);
    auto c = Make();
    bm::World& w = *world_;
    w.AddComponent(c->entity, bm::LocalToWorld{glm::translate(glm::mat4(1.0f), glm::vec3(10.0f, 0.0f, 5.0f))});
    Run();
    ASSERT_EQ(AimIk(*c), 1.0f);
    // Without these two asserts the loops over the chains would pass on an animator that has none.
    ASSERT_GT(c->states.animator->AimIKCount(), 0u);
    ASSERT_GT(c->states.animator->TwoBoneIKCount(), 0u);
    // Without target objects the weights stay as the state says, but nothing pulls the spine or
    // the hands toward a made-up point.
    for (size_t i = 0; i < c->states.animator->AimIKCount(); ++i) EXPECT_FALSE(c->states.animator->AimIK(i).HasTarget);
    for (size_t i = 0; i < c->states.animator->TwoBoneIKCount(); ++i) EXPECT_FALSE(c->states.animator->TwoBoneIK(i).HasTarget);

    const bm::Entity aimPoint = w.CreateEntity();
    w.AddComponent(aimPoint, bm::LocalToWorld{glm::translate(glm::mat4(1.0f), glm::vec3(10.0f, 1.5f, 15.0f))});
    const bm::Entity hint = w.CreateEntity();
    w.AddComponent(hint, bm::LocalToWorld{glm::translate(glm::mat4(1.0f), glm::vec3(9.0f, 1.0f, 5.0f))});
    // Taken after the last component was added to the world's entities, so the reference stays
    // good for the assignments below. Both hands and the aim share one point, but the hint goes to
    // the left hand only.
    ThirdPersonCharacterComponent& component = w.GetComponentRW<ThirdPersonCharacterComponent>(c->entity);
    component.AnimatorTargetPoint = aimPoint;
    component.LeftHandTwoBoneIKTarget = component.RightHandTwoBoneIKTarget = aimPoint;
    component.LeftHandTwoBoneIKHint = hint;
    Run();
    const bm::Skeleton& skeleton = c->states.animator->GetSkeleton();
    for (size_t i = 0; i < c->states.animator->AimIKCount(); ++i) {
        const bm::AimIKSettings& aim = c->states.animator->AimIK(i);
        EXPECT_TRUE(aim.HasTarget);
        // The character stands at (10, 0, 5) without rotation, so its space is a plain
        // subtraction: (10, 1.5, 15) - (10, 0, 5) = (0, 1.5, 10).
        EXPECT_NEAR(glm::distance(glm::vec3(aim.Target), glm::vec3(0.0f, 1.5f, 10.0f)), 0.0f, 1e-5f);
    }
    for (size_t i = 0; i < c->states.animator->TwoBoneIKCount(); ++i) {
        const bm::TwoBoneIKSettings& ik = c->states.animator->TwoBoneIK(i);
        EXPECT_TRUE(ik.HasTarget);
        // Relies on the animator's IK settings and the skeleton's chains having the same order, so
        // index i finds the chain's name. The hint must reach the left hand chain and no other.
        EXPECT_EQ(ik.HasHint, skeleton.TwoBoneIKChains()[i].Name == "LeftHandTwoBoneIK") << skeleton.TwoBoneIKChains()[i].Name;
    }
}

// Puts an own and a remote character on the same word to show where their poses part, then walks
// the remote one through the other words. The remote animator is never sent into another state, so
// the pose has to follow from the word alone.
TEST_F(StateHandling, RemoteCharactersFollowTheReplicatedStateWord) {
    UseWorld(bm::WorldFlags::Client);
    auto own = Make(true);
    auto remote = Make(false);
    Holder(*own).StateIndex = 10;
    Holder(*remote).StateIndex = 10;
    Run();
    EXPECT_EQ(Layer1(*own), 1.0f);
    EXPECT_EQ(Layer1(*remote), 0.0f) << "other screens show the hook attack without the upper body";
    EXPECT_EQ(Ik(*remote), 0.0f);
    EXPECT_EQ(SocketParent(*remote), remote->sprintSocket);
    // Run leaves out the server handler in a client world. A client that recalculated the word
    // would overwrite the 10, as nothing else about this character suggests a hook attack.
    EXPECT_EQ(State(*own), 10u) << "clients never write the state word";

    // Expected pose for each word. Words 1 to 3 also hide the weapon. Words 7 and 8 turn the IK
    // off but keep the upper body layer, so the two weights can't be treated as one switch.
    struct Case {
        uint32_t state;
        float ik, layer;
        bool sprintSocket, shown;
    };
    const Case cases[] = {{0, 1, 1, false, true}, {1, 0, 0, true, false}, {2, 0, 0, true, false}, {3, 0, 0, true, false},
                          {4, 0, 0, true, true},  {5, 0, 0, true, true},  {6, 1, 1, false, true}, {7, 0, 1, true, true},
                          {8, 0, 1, true, true},  {9, 1, 1, false, true}};
    // One character goes through the rows in order, so each starts from the pose of the one
    // before. Row 4 has to show the weapon that row 3 hid, and row 6 has to restore the IK, the
    // layer and the socket.
    for (const Case& c : cases) {
        Holder(*remote).StateIndex = c.state;
        Run();
        EXPECT_EQ(Ik(*remote), c.ik) << c.state;
        EXPECT_EQ(Layer1(*remote), c.layer) << c.state;
        EXPECT_EQ(SocketParent(*remote), c.sprintSocket ? remote->sprintSocket : remote->weaponSocket) << c.state;
        EXPECT_EQ(WeaponShown(*remote), c.shown) << c.state;
    }
}

TEST_F(StateHandling, DancingHidesTheWeaponUntilTheDanceEnds) {
    UseWorld(bm::WorldFlags::Server);
    auto c = Make();
    Control(*c).IsDancing = true;
    c->states.Enter(Pick::Dance, 0.5f);
    Run();
    EXPECT_FALSE(WeaponShown(*c));
    Control(*c).IsDancing = false;
    c->states.Advance(0.5f);
    Run();
    EXPECT_TRUE(WeaponShown(*c));
    EXPECT_EQ(State(*c), static_cast<uint32_t>(PlayerStates::None));
}

// Follows one attacker through its clip at 0.03, 0.10 and 1.0. The weapon disappears at once, but
// the input is switched off somewhere after 0.03 and by 0.10. The word is not set here, so the
// hiding comes from the animator's state.
TEST_F(StateHandling, ClientInputLockDuringAFinisher) {
    UseWorld(bm::WorldFlags::Client);
    auto c = Make();
    c->states.Enter(Pick::Attacker, 0.03f);
    Run();
    EXPECT_TRUE(input_.calls.empty()) << "not yet switched off at 0.03";
    EXPECT_FALSE(WeaponShown(*c)) << "the weapon is put away while a finisher plays";
    c->states.Advance(0.07f);
    Run();
    // Exactly one entry: the switch-off is requested once, not repeated on each frame of the
    // finisher.
    ASSERT_EQ(input_.calls, std::vector<bool>{false});
    c->states.Advance(0.9f);
    Run();
    EXPECT_EQ(input_.calls, (std::vector<bool>{false, true})) << "the attacker gets its input back at the end";
    EXPECT_TRUE(WeaponShown(*c));
}

// The handler has to remember whether it took the input itself. A dance that ends without such a
// lock makes no request, because switching on would override whoever did turn it off.
TEST_F(StateHandling, AnimationEndsGiveBackOnlyInputThisSystemTookAndNeverOverAMenu) {
    UseWorld(bm::WorldFlags::Client);
    auto c = Make();
    c->states.Enter(Pick::Dance, 1.0f);
    Run();
    EXPECT_TRUE(input_.calls.empty()) << "input switched off elsewhere stays off at a dance end";

    // At 0.5 the finisher takes the input, giving the single false. Its end is then reached with
    // the menu open, 0.5 + 0.5 = 1.0.
    c->states.Enter(Pick::Attacker, 0.5f);
    Run();
    input_.menuShown = true;
    c->states.Advance(0.5f);
    Run();
    EXPECT_EQ(input_.calls, std::vector<bool>{false}) << "a menu over the match keeps its input off";
    input_.menuShown = false;
    // The menu has closed and the clip is still past its end, yet no request follows. The return
    // is decided when the end is reached and is not made up for later.
    c->states.Advance(0.01f);
    Run();
    EXPECT_EQ(input_.calls, std::vector<bool>{false});

    // The victim never gets its input back: it dies.
    c->states.Enter(Pick::Victim, 0.5f);
    // Adds a second false although no true came between, so a new finisher makes its own request.
    // Its end at 1.0 adds nothing, unlike the attacker's.
    Run();
    c->states.Advance(0.5f);
    Run();
    EXPECT_EQ(input_.calls, (std::vector<bool>{false, false}));
}

// Tests the two conditions one at a time. First the character has no move input but is in the air,
// then it is on the ground again with a small backward input of -0.2. Either one is enough to end
// the idle flag.
TEST_F(StateHandling, IdleOnlyWithoutMoveInputOnTheGround) {
    UseWorld(bm::WorldFlags::Server);
    auto c = Make();
    Run();
    EXPECT_TRUE(Holder(*c).IsIdel);
    Control(*c).IsGrounded = false;
    Run();
    EXPECT_FALSE(Holder(*c).IsIdel);
    Control(*c).IsGrounded = true;
    Control(*c).MoveAxisValue = {0.0f, -0.2f};
    Run();
    EXPECT_FALSE(Holder(*c).IsIdel);
}

// Plays the finisher with the real controller from the content folder instead of the fixture's
// states. The clip is reached and run by the animation systems, so this also covers the names and
// transitions that the other tests take for granted by entering states directly.
TEST(FinisherOnTheServer, TheCharacterControllersVictimClipEndsWithTheVictimDeadOnce) {
    bm::World world("ServerWorld", bm::WorldFlags::Game | bm::WorldFlags::Server);
    bm::AnimationLibrary library(std::filesystem::path(BM_SOURCE_DIR) / "content");
    const auto controller = library.LoadController("Character");
    ASSERT_NE(controller, nullptr);
    const bm::Entity victim = world.CreateEntity<PlayerStateHolder, ActiveWeapon, bm::GhostOwnerIsLocal>();
    ThirdPersonCharacterComponent component{};
    component.SprintSpeedMultiplier = 2.0f;
    component.CrouchSpeedMultiplier = 0.5f;
    world.AddComponent(victim, component);
    ThirdPersonCharacterControl control{};
    control.IsGrounded = true;
    control.DanceIndex = -1;
    world.AddComponent(victim, control);
    Health health{};
    health.MaxHealth = health.CurrentHealth = 100.0f;
    world.AddComponent(victim, health);
    world.AddComponent(victim, PlayerFinisherState{true, false, 4, true, false});
    world.AddComponentObject(victim, CharacterAnimator{std::make_shared<bm::Animator>(controller)});

    // The array fixes the order within a frame: animation first, then the server handler that
    // writes the word, then the handler that poses from it.
    bm::SystemBase* order[] = {&world.GetOrCreateSystem<ThirdPersonPlayerAnimationSystem>(),
                               &world.GetOrCreateSystem<CharacterAnimationSystem>(),
                               &world.GetOrCreateSystem<PlayerAnimationStateHandlerSystem>(),
                               &world.GetOrCreateSystem<ClientPlayerAnimationStateHandlerSystem>()};
    bm::LogCapture log;
    world.SetTime({0.0, 1.0f / 60.0f});
    bool sawVictimState = false;
    // Gives the clip at most 1200 frames, 20 seconds at 60 per second, and stops at death. The
    // limit turns a clip that never ends into a failed assert and not a hang.
    for (int frame = 0; frame < 60 * 20 && !world.GetComponent<Health>(victim).IsDead(); ++frame) {
        for (bm::SystemBase* system : order) system->Update();
        // Sampled on each frame, because the word changes to Dead at the end and the victim state
        // could no longer be seen afterwards.
        sawVictimState |= world.GetComponent<PlayerStateHolder>(victim).StateIndex == static_cast<uint32_t>(PlayerStates::Victim);
    }
    EXPECT_TRUE(sawVictimState);
    ASSERT_TRUE(world.GetComponent<Health>(victim).IsDead()) << "the victim clip reached its end";
    // Half a second more with the victim dead. The death message has to stay at one and the word
    // at Dead while the animation systems keep running.
    for (int frame = 0; frame < 30; ++frame) {
        for (bm::SystemBase* system : order) system->Update();
    }
    EXPECT_EQ(log.Count("[Server] Player Is Dead!"), 1u);
    EXPECT_FALSE(world.GetComponent<PlayerFinisherState>(victim).IsPlayerVictim);
    EXPECT_EQ(world.GetComponent<PlayerStateHolder>(victim).StateIndex, static_cast<uint32_t>(PlayerStates::Dead));
}

}  // namespace
}  // namespace game
