// The HUD's side of aim assist: the crosshair and the halved sensitivities follow the local
// character's replicated lock, and the HUD's own guards for slots and sprites.
#include "engine/ecs/Ecs.h"
#include "engine/net/GhostComponents.h"
#include "game/common/GameSettings.h"
#include "game/match/client/CharacterInAimTarget.h"
#include "game/match/tests/FullHealth.h"
#include "game/player/AimAssist.h"
#include "game/player/OwningPlayer.h"
#include "game/player/ThirdPersonCharacterComponent.h"
#include "game/ui/InGamePlayerControlsScreen.h"
#include "game/ui/PlayerInputHandler.h"

#include <gtest/gtest.h>

namespace game {
namespace {

using game::testing::FullHealth;

// Plays the server by hand: the tests write a lock target straight into the local character's
// AimAssist, step a client world that runs CharacterInAimTarget, then read the result from the HUD
// object and from the GameSettings statics. The last two tests use no world and call
// PlayerInputHandler directly. The GameSettings values outlive each test, so every test that
// changes them has to put them back to zero.
constexpr float kStep = 1.0f / 60.0f;

class AimTarget : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(hud_.Awake());
        ASSERT_TRUE(controls_.Awake());
        // The two sliders differ, so a mix-up of look and aim would show. Their halves, 12 and 4,
        // are exact in floating point, which is why Halved and Full can compare with ==.
        controls_.lookSensitivitySlider = 24.0f;
        controls_.aimSensitivitySlider = 8.0f;
        // The sprite order matters: the tests expect the first sprite without a target and the
        // third with one. The selected slot is left at its default, which has to be the slot of
        // this single entry.
        hud_.weaponAndCrossHair = {{"Shotgun", "shotgun", {"normal", "shoot", "inSight", "hit"}}};
        hud_.aimingImage = "normal";
        world_.GetOrCreateSystem<CharacterInAimTarget>();
    }
    void TearDown() override {
        GameSettings::CurrentLookSensitivity = 0.0f;
        GameSettings::CurrentAimSensitivity = 0.0f;
    }

    // GhostOwnerIsLocal is the one difference between a local and a remote character here. Both
    // start with a null lock, so nothing is in sight until Lock is called.
    bm::Entity Character(bool local, float health = 100.0f) {
        const bm::Entity e = world_.CreateEntity<ThirdPersonCharacterComponent, bm::LocalToWorld, OwningPlayer>();
        Health h = FullHealth();
        h.CurrentHealth = health;
        world_.AddComponent(e, h);
        world_.AddComponent(e, AimAssist{100.0f, 0.9f, bm::Entity::Null, 0.01f});
        if (local) world_.AddComponent<bm::GhostOwnerIsLocal>(e);
        return e;
    }
    void Lock(bm::Entity character, bm::Entity target) { world_.GetComponentRW<AimAssist>(character).LockedTarget = target; }
    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) world_.Step(kStep);
    }
    bool Halved() const {
        return GameSettings::CurrentLookSensitivity == 12.0f && GameSettings::CurrentAimSensitivity == 4.0f;
    }
    bool Full() const { return GameSettings::CurrentLookSensitivity == 24.0f && GameSettings::CurrentAimSensitivity == 8.0f; }

    // Members are destroyed in reverse order, so the world and its systems go before the two
    // screens they act on. Keep world_ last.
    PlayerInputHandler hud_;
    InGamePlayerControlsScreen controls_;
    bm::World world_{"ClientWorld", bm::WorldFlags::Game | bm::WorldFlags::Client};
};

// All cases run on the same local character without a reset, so each one also tests the change
// from the state before it, such as regaining a living target after a dead one.
TEST_F(AimTarget, CrosshairAndSensitivityFollowTheLocalLock) {
    const bm::Entity self = Character(true);
    const bm::Entity other = Character(false);
    const bm::Entity deadOther = Character(false, 0.0f);
    const bm::Entity gone = Character(false);
    // Destroying it at once leaves a handle that is not Null yet names no entity, unlike the "no
    // lock" case.
    world_.DestroyEntity(gone);
    struct Case {
        const char* name;
        bm::Entity target;
        bool inSight;
    };
    const Case cases[] = {
        {"no lock", bm::Entity::Null, false},
        {"living target", other, true},
        {"dead target", deadOther, false},
        {"living target again", other, true},
        {"target with no copy in this world", gone, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lock(self, c.target);
        // Re-applied every update: the halving does not compound.
        Step(3);
        EXPECT_EQ(hud_.m_IsTargetInSight, c.inSight);
        EXPECT_EQ(hud_.aimingImage, c.inSight ? "inSight" : "normal");
        // Halving the current value on each update would give 24, 12, 6, 3 over the three steps.
        // Reading 12 shows that the slider is the base each time.
        EXPECT_TRUE(c.inSight ? Halved() : Full());
    }
}

TEST_F(AimTarget, ADeadLocalCharacterAndRemoteLocksChangeNothing) {
    const bm::Entity self = Character(true);
    const bm::Entity remote = Character(false);
    const bm::Entity target = Character(false);
    Lock(self, target);
    Step();
    // The rest checks that this state is kept, which would prove nothing if it had never been
    // reached.
    ASSERT_TRUE(Halved());

    // The lock stays as the server left it; while dead the HUD keeps its last state.
    world_.GetComponentRW<Health>(self).CurrentHealth = 0.0f;
    // For a living character a null lock brings back the full values, so the halved ones below can
    // only mean that the dead character was skipped.
    Lock(self, bm::Entity::Null);
    Step();
    EXPECT_TRUE(hud_.m_IsTargetInSight);
    EXPECT_TRUE(Halved());

    // Another player's character is never the HUD's business.
    world_.DestroyEntity(self);
    // The new local character has no lock while the remote one is locked on a living target.
    // Reading the wrong character would leave the target in sight.
    Character(true);
    Lock(remote, target);
    Step();
    EXPECT_FALSE(hud_.m_IsTargetInSight);
    EXPECT_TRUE(Full());
}

TEST(PlayerInputHandlerAimImage, OnlyASelectedSlotWithAnEntryChangesAndShortSpriteListsAreGuarded) {
    struct Case {
        const char* name;
        int slot;
        std::vector<std::string> sprites;
        bool stored;           // m_IsTargetInSight after the call with true
        const char* crosshair;  // aimingImage after it
    };
    // "before" is a marker that shows whether the image was written. Slots 11 and -1 lie outside
    // the one-entry list, so neither state nor image changes. With one sprite there is no third to
    // show: the state is stored and the image stays.
    const Case cases[] = {
        {"slot with entry", 0, {"n", "s", "t", "h"}, true, "t"},
        {"grenade slot without entry", 11, {"n", "s", "t", "h"}, false, "before"},
        {"negative slot", -1, {"n", "s", "t", "h"}, false, "before"},
        {"entry without a target sprite", 0, {"n"}, true, "before"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerInputHandler hud;
        hud.weaponAndCrossHair = {{"Gun", "gun", c.sprites}};
        hud.currentlySelectedGunIndex = c.slot;
        hud.aimingImage = "before";
        hud.SetAimImagestatus(true);
        EXPECT_EQ(hud.m_IsTargetInSight, c.stored);
        EXPECT_EQ(hud.aimingImage, c.crosshair);
    }
    // The same state again is no change: a crosshair set elsewhere in between stays.
    PlayerInputHandler hud;
    hud.weaponAndCrossHair = {{"Gun", "gun", {"n", "s", "t", "h"}}};
    hud.SetAimImagestatus(true);
    hud.aimingImage = "shooting";
    hud.SetAimImagestatus(true);
    EXPECT_EQ(hud.aimingImage, "shooting");
    hud.SetAimImagestatus(false);
    EXPECT_EQ(hud.aimingImage, "n");
}

TEST(PlayerInputHandlerSensitivity, WithoutAControlsScreenTheCurrentValuesStay) {
    // The test is about the case without a screen, so it stops if one is still registered.
    ASSERT_EQ(InGamePlayerControlsScreen::Instance, nullptr);
    GameSettings::CurrentLookSensitivity = 7.0f;
    PlayerInputHandler hud;
    hud.SetSensitivitystatus(true);
    EXPECT_EQ(GameSettings::CurrentLookSensitivity, 7.0f);
    GameSettings::CurrentLookSensitivity = 0.0f;
}

}  // namespace
}  // namespace game
