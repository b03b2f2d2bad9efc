// Animator targets: socket heights by pitch and state, the target point carried into the
// character's space, and characters with missing links passed over one by one.
#include "engine/ecs/Ecs.h"
#include "engine/ecs/Jobs.h"
#include "engine/ecs/Transforms.h"
#include "engine/net/GhostComponents.h"
#include "game/player/AnimatorTargetUtilities.h"
#include "game/player/CharacterAnimationSystem.h"
#include "game/player/CharacterAnimator.h"
#include "game/player/CharacterAnimatorSetupSystem.h"
#include "game/player/OrbitCamera.h"
#include "game/player/OwningPlayer.h"
#include "game/player/PlayerStateHolder.h"
#include "game/player/ThirdPersonCharacterComponent.h"
#include "game/player/ThirdPersonCharacterControl.h"
#include "game/player/ThirdPersonPlayer.h"
#include "game/player/UpdateClientsAnimatorTargetSystem.h"
#include "game/player/UpdateServerAnimatorTargetSystem.h"
#include "game/player/tests/AnimatorFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace game {
namespace {

// The rotation about x whose x component is sin(theta) (theta in degrees), as the socket rule
// reads it.
bm::quaternion WithAsinX(float degrees) {
    // The whole angle goes into the sine, where an ordinary quaternion takes half of it. For 30
    // degrees x is 0.5 and w about 0.866, which keeps the quaternion at unit length.
    const float x = std::sin(degrees / AnimatorTargetUtilities::kRadiansToDegrees);
    return bm::quaternion(x, 0.0f, 0.0f, std::sqrt(1.0f - x * x));
}

// Each row gives a pitch, a state and an idle flag. The standing heights run from 1.72 at -60 to
// 0.9 at +60, so level aim expects their midpoint, 1.31. The state 5 row sets idle and still
// expects 1.31, while idle with state 6 expects 0.725: the flag alone does not lower the socket.
TEST(AnimatorTarget, SocketHeightByPitchAndState) {
    struct Case {
        const char* name;
        float theta;
        uint32_t state;
        bool idle;
        float height;
    };
    const Case cases[] = {
        {"straight ahead, standing", 0.0f, 0, false, 1.31f},
        {"straight ahead, crouch reload uses standing", 0.0f, 8, false, 1.31f},
        {"straight ahead, sprint", 0.0f, 5, true, 1.31f},
        {"straight ahead, crouch idle", 0.0f, 6, true, 0.725f},
        {"straight ahead, crouch moving", 0.0f, 6, false, 0.99f},
        {"-60 or below gives the first height", -75.0f, 0, false, 1.72f},
        {"exactly -60", -60.0f, 6, true, 0.85f},
        {"+60 or above gives the second height", 80.0f, 0, false, 0.9f},
        {"+30 crouch moving", 30.0f, 6, false, 0.985f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(AnimatorTargetUtilities::SocketHeight(WithAsinX(c.theta), c.state, c.idle), c.height, 1e-4f) << c.name;
    }
    // A rotation whose x component is out of asin's range counts as +60.
    EXPECT_FLOAT_EQ(AnimatorTargetUtilities::SocketHeight(bm::quaternion(2.0f, 0, 0, 0), 0, false), 0.9f);
}

// Builds the chain of links that aiming walks: from the character to its player and on to the
// orbit camera, and from the character to its target point and weapon socket. The world sits
// behind a pointer so that a test can replace it with a client world or a fresh one.
class AnimatorTargets : public ::testing::Test {
protected:
    // The handles belong to the world that made them and mean nothing once world_ is replaced.
    struct Character {
        bm::Entity entity, target, socket, camera;
    };

    // A character at `position` whose player's orbit camera looks at `look`.
    Character Make(const glm::vec3& position, const glm::vec3& look, bool withTargetTransform = true, bool local = true) {
        Character c;
        c.entity = world_->CreateEntity<ThirdPersonCharacterControl, PlayerStateHolder>();
        if (local) world_->AddComponent<bm::GhostOwnerIsLocal>(c.entity);
        world_->AddComponent(c.entity, bm::LocalTransform::FromPosition(position));
        world_->AddComponent(c.entity, bm::LocalToWorld{glm::translate(glm::mat4(1.0f), position)});
        c.target = world_->CreateEntity();
        // Without this transform the target entity still exists and the character's link to it is
        // valid; just the component to write to is missing.
        if (withTargetTransform) world_->AddComponent(c.target, bm::LocalTransform{});
        c.socket = world_->CreateEntity();
        // A height of 1.5 marks an untouched socket. Aiming replaces it, with 1.31 for a level
        // standing aim, so the tests can tell skipped characters from aimed ones.
        world_->AddComponent(c.socket, bm::LocalTransform::FromPosition({0.3f, 1.5f, 0.0f}));
        world_->AddComponent(c.socket, bm::LocalToWorld{});
        ThirdPersonCharacterComponent component{};
        component.AnimatorTargetPoint = c.target;
        component.WeaponSocketEntity = c.socket;
        // The offset shows in the results: a target that would lie at height 1.5 in the
        // character's space ends at 1.6.
        component.CharacterAimOffset = {0.0f, 0.1f, 0.0f};
        world_->AddComponent(c.entity, component);
        OrbitCamera camera{};
        // The value is used as a point in the world, not as a unit direction, so callers pass the
        // place looked at.
        camera.ForwardDirection = look;
        c.camera = world_->CreateEntity();
        world_->AddComponent(c.camera, camera);
        // The player comes after the character and the camera because it stores both handles; the
        // character then gets its link back to the player.
        const bm::Entity player = world_->CreateEntity();
        world_->AddComponent(player, ThirdPersonPlayer{{}, {}, 0, c.entity, c.camera, false});
        world_->AddComponent(c.entity, OwningPlayer{player});
        return c;
    }
    const bm::LocalTransform& Local(bm::Entity e) { return world_->GetComponent<bm::LocalTransform>(e); }

    std::unique_ptr<bm::World> world_ = std::make_unique<bm::World>("ServerWorld", bm::WorldFlags::Game | bm::WorldFlags::Server);
};

TEST_F(AnimatorTargets, ServerAimsAtTheOrbitLookPointInCharacterSpace) {
    const Character c = Make({10.0f, 0.0f, 5.0f}, {10.3f, 1.5f, 15.0f});
    world_->GetOrCreateSystem<UpdateServerAnimatorTargetSystem>().Update();
    // Straight ahead at the socket's own height: the standing midpoint.
    const glm::vec3 target = Local(c.target).Position;
    // The look point minus the character's position is (0.3, 1.5, 10), and the aim offset raises y
    // to 1.6. The character is not turned, so no axis changes.
    EXPECT_NEAR(target.x, 0.3f, 1e-4f);
    EXPECT_NEAR(target.y, 1.6f, 1e-4f);
    EXPECT_NEAR(target.z, 10.0f, 1e-4f);
    EXPECT_NEAR(Local(c.socket).Position.y, 1.31f, 1e-4f);
    EXPECT_NEAR(Local(c.socket).Position.x, 0.3f, 1e-6f);
    // A quaternion and its negative are the same rotation, so the sign of w is dropped before
    // comparing with the identity.
    EXPECT_NEAR(std::abs(Local(c.socket).Rotation.w), 1.0f, 1e-5f);
}

TEST_F(AnimatorTargets, MissingLinksSkipOnlyThatCharacter) {
    // Query order is creation order: the broken characters come first.
    const Character noTargetTransform = Make({0, 0, 0}, {0.3f, 1.5f, 10.0f}, false);
    const Character noPlayer = Make({0, 0, 0}, {0.3f, 1.5f, 10.0f});
    // The character keeps its OwningPlayer component, which now holds the handle of an entity that
    // no longer exists.
    world_->DestroyEntity(world_->GetComponent<OwningPlayer>(noPlayer.entity).Entity);  // not arrived yet
    const Character good = Make({0, 0, 0}, {0.3f, 1.5f, 10.0f});
    world_->GetOrCreateSystem<UpdateServerAnimatorTargetSystem>().Update();

    // Aiming must skip a target without a transform, not add one to it.
    EXPECT_FALSE(world_->HasComponent<bm::LocalTransform>(noTargetTransform.target));
    EXPECT_FLOAT_EQ(Local(noTargetTransform.socket).Position.y, 1.5f) << "its socket is not touched";
    // Without a player the aim point is the world origin, carried into the character's space.
    EXPECT_NEAR(glm::length(Local(noPlayer.target).Position - glm::vec3(0.0f, 0.1f, 0.0f)), 0.0f, 1e-5f);
    EXPECT_NEAR(Local(good.socket).Position.y, 1.31f, 1e-4f) << "a later character still aims";
}

TEST_F(AnimatorTargets, ClientsAimOnlyRemoteCharactersAndOnlyWithAnOwnCharacter) {
    // The fixture's server world goes first, so the two worlds do not exist side by side.
    world_.reset();
    world_ = std::make_unique<bm::World>("ClientWorld", bm::WorldFlags::Game | bm::WorldFlags::Client);
    // Without the local tag this character counts as another player's.
    const Character remote = Make({0, 0, 0}, {0.3f, 1.5f, 10.0f}, true, false);
    UpdateClientsAnimatorTargetSystem& system = world_->GetOrCreateSystem<UpdateClientsAnimatorTargetSystem>();
    system.Update();
    // The remote character has every link it needs; what is lacking is a locally owned character
    // in this world.
    EXPECT_FLOAT_EQ(Local(remote.socket).Position.y, 1.5f) << "a spectating client leaves remote targets alone";

    const Character own = Make({0, 0, 0}, {0.3f, 1.5f, 10.0f});
    system.Update();
    // Adding an own character is the one change since the first update, so that is what makes the
    // remote one aim.
    EXPECT_NEAR(Local(remote.socket).Position.y, 1.31f, 1e-4f);
    EXPECT_FLOAT_EQ(Local(own.socket).Position.y, 1.5f) << "the own character aims from the rendering camera";
}

// Across the workers, a crowd aims bit for bit as one pass in query order leaves it, also when two
// characters share a weapon socket (the later one's aim stays) or a player's camera is missing.
TEST_F(AnimatorTargets, ACrowdOnTheWorkersAimsAsOnePassInQueryOrder) {
    struct Case {
        const char* name;
        bool shareSocket;
    };
    for (const Case& c : {Case{"every socket its own", false}, Case{"two characters share a socket", true}}) {
        // Builds the same crowd in a new world for the given number of workers, updates once and
        // returns the transforms. Everything is computed from the index, so two runs differ in the
        // worker count alone.
        const auto play = [&](const int workers) {
            bm::Jobs::SetWorkerCount(workers);
            world_ = std::make_unique<bm::World>("ServerWorld", bm::WorldFlags::Game | bm::WorldFlags::Server);
            std::vector<Character> crowd;
            for (int i = 0; i < 100; ++i) {
                // Ten by ten characters stand 3 units apart at heights 0, 0.5 and 1, so carrying a
                // point into each one's space has real work to do.
                const glm::vec3 at(float(i % 10) * 3.0f, float(i % 3) * 0.5f, float(i / 10) * 3.0f);
                // The look points lie on a circle of radius 10 round each character, from 3 below
                // to 3 above its feet. Character 0 looks at an offset of (0, -3, 10).
                const glm::vec3 look = at + glm::vec3(std::sin(float(i)) * 10.0f, float(i % 7) - 3.0f, std::cos(float(i)) * 10.0f);
                crowd.push_back(Make(at, look));
                PlayerStateHolder& state = world_->GetComponentRW<PlayerStateHolder>(crowd.back().entity);
                // One in four gets state 6, the one whose height depends on idling. Character 12
                // is idle in it and character 4 is not, so both crouch heights occur.
                state.StateIndex = uint32_t(i % 4 == 0 ? 6 : i % 11);
                state.IsIdel = i % 3 == 0;
            }
            if (c.shareSocket) {
                // Character 60 was created after 20, so in query order its aim is the later one
                // and has to be what the shared socket keeps.
                ThirdPersonCharacterComponent& component = world_->GetComponentRW<ThirdPersonCharacterComponent>(crowd[60].entity);
                component.WeaponSocketEntity = crowd[20].socket;
            }
            world_->DestroyEntity(crowd[33].camera);  // aims at the origin
            world_->GetOrCreateSystem<UpdateServerAnimatorTargetSystem>().Update();
            if (c.shareSocket) {
                // The shared socket ends as the two aiming one after the other leave it, from its
                // first pose.
                const bm::LocalTransform left = Local(crowd[20].socket);
                // The result under test was copied into left by value, so resetting the socket for
                // the replay does not alter it.
                world_->SetComponent(crowd[20].socket, bm::LocalTransform::FromPosition({0.3f, 1.5f, 0.0f}));
                // The order matters: 20 aims first and 60 second, as in the query.
                for (const int i : {20, 60}) {
                    AnimatorTargetUtilities::AimCharacter(*world_, crowd[size_t(i)].entity,
                                                          AnimatorTargetUtilities::OrbitCameraAimPoint(*world_, crowd[size_t(i)].entity));
                }
                EXPECT_EQ(std::memcmp(&left, &Local(crowd[20].socket), sizeof(left)), 0) << workers << " workers";
            }
            std::vector<bm::LocalTransform> out;
            for (const Character& character : crowd) {
                // Target and socket alternate, so a failing transform number halves to its
                // character: transform 41 is the socket of character 20.
                out.push_back(Local(character.target));
                out.push_back(Local(character.socket));
            }
            bm::Jobs::SetWorkerCount(0);
            return out;
        };
        const std::vector<bm::LocalTransform> one = play(1);
        const std::vector<bm::LocalTransform> many = play(8);
        // Stops here on a mismatch, as the loop indexes both lists by the size of the first.
        ASSERT_EQ(one.size(), many.size());
        for (size_t i = 0; i < one.size(); ++i) {
            // Bytes are compared instead of values, so a difference in the last bit, or between 0
            // and -0, fails as well.
            EXPECT_EQ(std::memcmp(&one[i].Position, &many[i].Position, sizeof(one[i].Position)), 0) << c.name << ", transform " << i;
            EXPECT_EQ(std::memcmp(&one[i].Rotation, &many[i].Rotation, sizeof(one[i].Rotation)), 0) << c.name << ", transform " << i;
        }
    }
}

TEST(CharacterAnimation, EvaluatesEachAnimatorOncePerWorldUpdate) {
    bm::World world("ServerWorld", bm::WorldFlags::Game | bm::WorldFlags::Server);
    testing::StatesAnimator states;
    const bm::Entity e = world.CreateEntity();
    // The test reads states.animator afterwards, which works because the component holds that same
    // animator and not a clone of it.
    world.AddComponentObject(e, CharacterAnimator{states.animator});
    CharacterAnimationSystem& system = world.GetOrCreateSystem<CharacterAnimationSystem>();
    world.SetTime({0.0, 0.25f});
    system.Update();
    system.Update();
    // Two updates of 0.25 seconds play half of the one-second clip. An animator evaluated twice in
    // an update would be further on.
    EXPECT_NEAR(states.animator->CurrentStateInfo(0).NormalizedTime, 0.5f, 1e-5f);
    // The frame number rises by one with each system update, although the world's time is set once
    // for both.
    EXPECT_EQ(states.animator->LastUpdatedFrame(), std::optional<uint64_t>(2));
}

// Evaluated across the workers, a crowd of animators ends bit for bit where evaluating each on its
// own leaves it, and one animator shared by two characters still advances once per update.
TEST(CharacterAnimation, ACrowdEvaluatedOnTheWorkersMatchesOneAtATime) {
    bm::World world("ServerWorld", bm::WorldFlags::Game | bm::WorldFlags::Server);
    testing::StatesAnimator states;
    std::vector<std::shared_ptr<bm::Animator>> inWorld, reference;
    for (int i = 0; i < 96; ++i) {
        auto animator = std::make_shared<bm::Animator>(*states.animator);
        // The remainder runs through all five states of the fixture's controller, so the crowd is
        // spread over different clips.
        animator->SetInt(size_t{0}, i % 5);
        // Copied after the parameter is set, so each reference starts from exactly the state of
        // its partner.
        reference.push_back(std::make_shared<bm::Animator>(*animator));
        inWorld.push_back(animator);
        world.AddComponentObject(world.CreateEntity(), CharacterAnimator{animator});
    }
    // CharacterAnimator's copy clones; the shared pointer itself is what two characters share.
    const bm::Entity sharer = world.CreateEntity();
    world.AddComponentObject(sharer, CharacterAnimator{});
    world.GetComponentObject<CharacterAnimator>(sharer).Animator = inWorld[7];

    CharacterAnimationSystem& system = world.GetOrCreateSystem<CharacterAnimationSystem>();
    // Frames count from 1 to match the system's own numbering. The steps grow from 0.05 to 0.3
    // seconds and add up to 1.05, just past the length of a clip.
    for (uint64_t frame = 1; frame <= 6; ++frame) {
        world.SetTime({0.0, 0.05f * float(frame)});
        system.Update();
        // The step is the same float expression as the one given to the world; a differently
        // rounded one could break the bitwise comparison.
        for (const auto& animator : reference) animator->Update(frame, 0.05f * float(frame));
    }
    for (size_t i = 0; i < inWorld.size(); ++i) {
        const auto actual = inWorld[i]->ModelTransforms();
        const auto expected = reference[i]->ModelTransforms();
        ASSERT_EQ(actual.size(), expected.size());
        // Animator 7 is in this check too: had its second owner advanced it again, it would be
        // ahead of its reference.
        EXPECT_EQ(std::memcmp(actual.data(), expected.data(), actual.size_bytes()), 0) << "animator " << i;
        EXPECT_EQ(inWorld[i]->CurrentStateInfo(0).NameHash, reference[i]->CurrentStateInfo(0).NameHash) << "animator " << i;
        EXPECT_EQ(inWorld[i]->CurrentStateInfo(0).NormalizedTime, reference[i]->CurrentStateInfo(0).NormalizedTime) << "animator " << i;
    }
    EXPECT_EQ(inWorld[7]->LastUpdatedFrame(), std::optional<uint64_t>(6));
}

TEST(CharacterAnimation, EveryCharacterGetsItsOwnAnimatorAndCopiesDoNotShare) {
    bm::World world("ClientWorld", bm::WorldFlags::Game | bm::WorldFlags::Client);
    testing::StatesAnimator states;
    CharacterAnimatorSetupSystem& setup = world.GetOrCreateSystem<CharacterAnimatorSetupSystem>();
    // This shared pointer points at the controller but shares ownership of the animator that holds
    // it, so the controller stays alive as long as the setup system keeps the pointer.
    setup.SetController(std::shared_ptr<const bm::AnimatorController>(states.animator, &states.animator->Controller()));
    // Neither entity has a CharacterAnimator yet; the setup update has to add one to each.
    const bm::Entity a = world.CreateEntity<ThirdPersonCharacterComponent>();
    const bm::Entity b = world.CreateEntity<ThirdPersonCharacterComponent>();
    setup.Update();
    const auto& first = world.GetComponentObject<CharacterAnimator>(a).Animator;
    const auto& second = world.GetComponentObject<CharacterAnimator>(b).Animator;
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);

    // Set before the copy is made, so the 3 can reach the copy only by being cloned along with the
    // animator.
    first->SetInt(size_t{0}, 3);
    const CharacterAnimator copy = world.GetComponentObject<CharacterAnimator>(a);
    EXPECT_NE(copy.Animator, first);
    EXPECT_EQ(copy.Animator->Parameter(0)->Int, 3) << "a copy carries the animator's state";
}

// A server reads no pose, so its characters' animators run only their state machines; a client's
// keep evaluating the pose it draws.
TEST(CharacterAnimation, ServerAnimatorsRunTheirStatesWithoutAPose) {
    struct Case {
        const char* name;
        bm::WorldFlags role;
        bool pose;
    };
    // Both roles go through the same steps, and the pose flag is the one expectation that differs.
    for (const Case& c : {Case{"server", bm::WorldFlags::Server, false}, Case{"client", bm::WorldFlags::Client, true}}) {
        bm::World world("World", bm::WorldFlags::Game | c.role);
        testing::StatesAnimator states;
        CharacterAnimatorSetupSystem& setup = world.GetOrCreateSystem<CharacterAnimatorSetupSystem>();
        setup.SetController(std::shared_ptr<const bm::AnimatorController>(states.animator, &states.animator->Controller()));
        const bm::Entity character = world.CreateEntity<ThirdPersonCharacterComponent>();
        setup.Update();
        const std::shared_ptr<bm::Animator>& animator = world.GetComponentObject<CharacterAnimator>(character).Animator;
        ASSERT_NE(animator, nullptr) << c.name;
        // Checked before any evaluation, so the choice has to be made when the setup system
        // creates the animator.
        EXPECT_EQ(animator->PoseEvaluated(), c.pose) << c.name;
        animator->SetInt(size_t{0}, static_cast<int32_t>(testing::Pick::Dance));
        world.SetTime({0.0, 0.25f});
        world.GetOrCreateSystem<CharacterAnimationSystem>().Update();
        world.SetTime({0.0, 0.25f});
        // The second update gives the animator time to play within the new state once the first
        // has let it react to the parameter.
        world.GetOrCreateSystem<CharacterAnimationSystem>().Update();
        // Dance has the value 1, and the expected hash is read from the controller's state at
        // index 1.
        EXPECT_EQ(animator->CurrentStateInfo(0).NameHash, states.animator->Controller().Layers()[0].States[1].NameHash) << c.name;
        EXPECT_GT(animator->CurrentStateInfo(0).NormalizedTime, 0.0f) << c.name << ": the state machine runs either way";
    }
}

}  // namespace
}  // namespace game
