// Weapon feedback on a client character: shots to recoil and kick requests, bob, the two-phase
// recoil and kick cycles, aim zoom onto the view's camera, and the view height ease.
#include "engine/character/CharacterBody.h"
#include "engine/ecs/Transforms.h"
#include "engine/ecs/World.h"
#include "game/player/CharacterWeaponVisualFeedback.h"
#include "game/player/MainEntityCamera.h"
#include "game/player/ThirdPersonCharacterComponent.h"
#include "game/player/ThirdPersonCharacterControl.h"
#include "game/weapons/ActiveWeapon.h"
#include "game/weapons/BaseWeapon.h"
#include "game/weapons/WeaponControl.h"
#include "game/weapons/WeaponOwner.h"
#include "game/weapons/WeaponVisualFeedback.h"
#include "game/weapons/client/BaseWeaponShotVisualsSystem.h"
#include "game/weapons/client/CharacterWeaponVisualFeedbackSystem.h"

#include <gtest/gtest.h>

#include <cmath>

namespace game {
namespace {

using Feedback = CharacterWeaponVisualFeedbackSystem;

// Drives the two feedback systems by hand on one armed character and reads the results from its
// feedback state, its weapon socket and its view's camera. Shots raise a counter on the weapon,
// the shot system turns the unseen ones into recoil and kick requests, and the feedback system
// bounds those requests and eases the visible offsets towards them. A test that fires must mark
// the shots as shown after the frame, or the next frame sees them as new again.
class WeaponFeedbackTest : public testing::Test {
protected:
    WeaponFeedbackTest() : world("Client", bm::WorldFlags::Game | bm::WorldFlags::Client) {
        socket = world.CreateEntity();
        world.AddComponent(socket, bm::LocalTransform{});
        view = world.CreateEntity();
        world.AddComponent(view, bm::LocalTransform::FromPosition({0.0f, 1.6f, 0.0f}));
        world.AddComponent(view, MainEntityCamera(60.0f));

        character = world.CreateEntity();
        ThirdPersonCharacterComponent component;
        component.GroundMaxSpeed = 5.0f;
        component.StandingCameraYValue = 1.6f;
        component.CrouchCameraYValue = 1.1f;
        component.WeaponAnimationSocketEntity = socket;
        component.ViewEntity = view;
        world.AddComponent(character, component);
        world.AddComponent(character, bm::CharacterBody{});
        world.AddComponent(character, ThirdPersonCharacterControl{});
        world.AddComponent(character, CharacterWeaponVisualFeedback{});

        weapon = world.CreateEntity();
        // The numbers are chosen so that limits are easy to reach: two shots ask for 0.4 of
        // recoil, within the 0.5 maximum, and a third goes over it. A sharpness of 10 covers a
        // fifth of the remaining way in a 0.02 s frame, and all of it from 0.1 s on.
        settings.IsRecoilEnabled = true;
        settings.RecoilStrength = 0.2f;
        settings.RecoilMaxDistance = 0.5f;
        settings.RecoilSharpness = 10.0f;
        settings.RecoilRestitutionSharpness = 10.0f;
        settings.AimFOVRatio = 0.5f;
        settings.AimFOVSharpness = 10.0f;
        settings.EnableFOVKick = true;
        settings.RecoilFOVKick = 2.0f;
        settings.RecoilMaxFOVKick = 5.0f;
        settings.RecoilFOVKickSharpness = 10.0f;
        settings.RecoilFOVKickRestitutionSharpness = 10.0f;
        world.AddComponent(weapon, settings);
        world.AddComponent(weapon, BaseWeapon{});
        world.AddComponent(weapon, WeaponControl{});
        world.AddComponent(weapon, WeaponOwner{character});
        // Weapon and character refer to each other: WeaponOwner leads from a shot to the character
        // that feels it, ActiveWeapon from the character to the weapon whose settings apply. This
        // link comes last because the weapon entity has to exist first.
        world.AddComponent(character, ActiveWeapon{weapon, bm::Entity::Null, 0, bm::Entity::Null});
    }

    // The order matters: requests from this frame's shots must be in the state before the feedback
    // system bounds and follows them.
    void Frame(float deltaTime) {
        elapsed += deltaTime;
        world.SetTime({elapsed, deltaTime});
        world.GetOrCreateSystem<BaseWeaponShotVisualsSystem>().Update();
        world.GetOrCreateSystem<CharacterWeaponVisualFeedbackSystem>().Update();
    }
    // Only the total rises; the gap to LastVisualTotalShotsCount is what the shot system has yet
    // to turn into feedback.
    void Fire(uint32_t shots) { world.GetComponentRW<BaseWeapon>(weapon).TotalShotsCount += shots; }
    // What the shot-visual bookkeeping does after the frame's visuals.
    void MarkShotsShown() {
        BaseWeapon& w = world.GetComponentRW<BaseWeapon>(weapon);
        w.LastVisualTotalShotsCount = w.TotalShotsCount;
    }
    const CharacterWeaponVisualFeedback& State() { return world.GetComponent<CharacterWeaponVisualFeedback>(character); }
    const MainEntityCamera& Camera() { return world.GetComponent<MainEntityCamera>(view); }

    bm::World world;
    WeaponVisualFeedback settings;
    bm::Entity socket, view, character, weapon;
    double elapsed = 0.0;
};

TEST_F(WeaponFeedbackTest, ThreeShotsClampRecoilThenTheOffsetKicksBackAndReturns) {
    Fire(3);
    // The two systems are updated separately here instead of through Frame, because the raw
    // requests, 3 × 0.2 = 0.6 and 3 × 2 = 6, exist only between them. The second system cuts them
    // to 0.5 and 5.
    world.SetTime({0.0, 0.01f});
    world.GetOrCreateSystem<BaseWeaponShotVisualsSystem>().Update();
    EXPECT_NEAR(State().CurrentRecoil, 0.6f, 1e-6f);
    EXPECT_NEAR(State().TargetRecoilFOVKick, 6.0f, 1e-6f);
    world.GetOrCreateSystem<CharacterWeaponVisualFeedbackSystem>().Update();
    EXPECT_NEAR(State().CurrentRecoil, 0.5f, 1e-6f);
    EXPECT_NEAR(State().TargetRecoilFOVKick, 5.0f, 1e-6f);
    MarkShotsShown();

    // The socket goes back, then, past 99 %, it returns and drags the requested distance with it.
    float deepest = 0.0f;
    // Four seconds in all. The way back takes about twenty frames to pass 99 % of the 0.5
    // distance, which leaves ample time for the return to settle near zero.
    for (int i = 0; i < 200; ++i) {
        Frame(0.02f);
        deepest = std::min(deepest, State().WeaponLocalPosRecoil.z);
    }
    EXPECT_LT(deepest, -0.99f * 0.5f);
    EXPECT_NEAR(State().WeaponLocalPosRecoil.z, 0.0f, 1e-3f);
    // During the return the request follows the offset. If it stayed at 0.5, the socket would be
    // sent back again.
    EXPECT_NEAR(State().CurrentRecoil, -State().WeaponLocalPosRecoil.z, 1e-6f);
    EXPECT_EQ(world.GetComponent<bm::LocalTransform>(socket).Position.z, State().WeaponLocalPosRecoil.z);
    EXPECT_NEAR(State().CurrentRecoilFOVKick, 0.0f, 1e-2f);
}

TEST_F(WeaponFeedbackTest, AimZoomAndKickReachTheViewCameraAndALongFrameLandsOnTargets) {
    // Aiming multiplies the base field of view by AimFOVRatio, 60 × 0.5 = 30. The result goes to
    // CurrentFoV alone; were BaseFoV changed too, the zoom would compound from frame to frame.
    world.GetComponentRW<WeaponControl>(weapon).AimHeld = true;
    for (int i = 0; i < 100; ++i) Frame(0.02f);
    EXPECT_NEAR(Camera().CurrentFoV, 30.0f, 1e-3f);
    EXPECT_EQ(Camera().BaseFoV, 60.0f);

    // A frame longer than 1 / sharpness lands on the target exactly: base × ratio + kick.
    Fire(1);
    // 10 × 0.5 = 5 would be five times the remaining way, so the step is held to 1. Both the kick
    // and the camera then land exactly, 30 + 2 = 32, which is why these checks compare for
    // equality.
    Frame(0.5f);
    MarkShotsShown();
    EXPECT_EQ(State().CurrentRecoilFOVKick, 2.0f);
    EXPECT_EQ(Camera().CurrentFoV, 32.0f);
}

TEST_F(WeaponFeedbackTest, DisabledRecoilAndKickAccumulateWithoutBoundsAndHoldTheirOffsets) {
    settings.IsRecoilEnabled = false;
    settings.EnableFOVKick = false;
    // The fixture's settings are a separate copy, so a change reaches the weapon only once it is
    // set again.
    world.SetComponent(weapon, settings);
    for (int i = 0; i < 5; ++i) {
        Fire(1);
        Frame(0.02f);
        MarkShotsShown();
    }
    // Five shots add 5 × 0.2 = 1.0 and 5 × 2 = 10, twice the configured maxima: the limits apply
    // only while the effect is enabled. The visible offsets stay at the zero they started from.
    EXPECT_NEAR(State().CurrentRecoil, 1.0f, 1e-5f);
    EXPECT_NEAR(State().TargetRecoilFOVKick, 10.0f, 1e-5f);
    EXPECT_EQ(State().WeaponLocalPosRecoil.z, 0.0f);
    EXPECT_EQ(State().CurrentRecoilFOVKick, 0.0f);
}

TEST_F(WeaponFeedbackTest, BobFollowsSpeedOnlyOnTheGround) {
    settings.IsBobbingEnabled = true;
    settings.WeaponBobHAmount = 0.1f;
    settings.WeaponBobVAmount = 0.05f;
    settings.WeaponBobFrequency = 10.0f;
    settings.WeaponBobSharpness = 1000.0f;  // follows the target at once
    world.SetComponent(weapon, settings);

    struct Case {
        const char* name;
        bool grounded;
        float speed;
    };
    // The cases share one character, so each begins with the bob the last one left. The very high
    // sharpness, 1000 × 0.005 = 5 and so a full step, clears that in the first frame; a slower one
    // would let the full-speed bob leak into the airborne extremes.
    const Case cases[] = {{"standing still", true, 0.0f}, {"full speed", true, 5.0f}, {"airborne", false, 5.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bm::CharacterBody body;
        body.RelativeVelocity = {c.speed, 0.0f, 0.0f};
        body.IsGrounded = c.grounded;
        world.SetComponent(character, body);
        // The extremes start reversed, beyond any bob these amounts can give, so the first frame
        // replaces them all.
        float minX = 1.0f, maxX = -1.0f, minY = 1.0f, maxY = -1.0f;
        for (int i = 0; i < 400; ++i) {
            Frame(0.005f);
            const bm::float3 bob = State().WeaponLocalPosBob;
            minX = std::min(minX, bob.x), maxX = std::max(maxX, bob.x);
            minY = std::min(minY, bob.y), maxY = std::max(maxY, bob.y);
        }
        // The swing scales with speed relative to GroundMaxSpeed, here 5 / 5 = 1 at full speed,
        // and drops to 0 in the air whatever the speed.
        const float reach = c.grounded ? c.speed / 5.0f : 0.0f;
        EXPECT_NEAR(maxX, 0.1f * reach, 2e-3f);
        EXPECT_NEAR(minX, -0.1f * reach, 2e-3f);
        EXPECT_NEAR(maxY, 0.05f * reach, 2e-3f);
        // Sideways the bob swings both ways, but vertically it only lifts the weapon and never
        // dips below the rest position.
        EXPECT_GE(minY, -1e-6f);
    }
}

TEST_F(WeaponFeedbackTest, ViewHeightEasesToCrouchWithoutWeaponAndNeverOvershoots) {
    // Replacing the component removes the weapon link, so field of view and recoil must keep their
    // starting values while the height still eases.
    world.SetComponent(character, ActiveWeapon{});  // nothing equipped: only the height moves
    world.GetComponentRW<ThirdPersonCharacterControl>(character).Crouch = true;
    // The height covers 5 × 0.1 = half of the way from 1.6 to 1.1 and stands at 1.35.
    Frame(0.1f);
    EXPECT_NEAR(world.GetComponent<bm::LocalTransform>(view).Position.y, 1.6f + (1.1f - 1.6f) * 0.5f, 1e-5f);
    Frame(0.5f);  // 5 × 0.5 = 2.5 of the way: held to exactly the crouch height
    EXPECT_EQ(world.GetComponent<bm::LocalTransform>(view).Position.y, 1.1f);
    EXPECT_EQ(Camera().CurrentFoV, 60.0f);
    EXPECT_EQ(State().CurrentRecoil, 0.0f);
}

}  // namespace
}  // namespace game
