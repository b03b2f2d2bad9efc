// Regeneration and the spawn shield, with worlds stepped at 60 Hz.
#include "engine/ecs/Ecs.h"
#include "engine/net/GhostComponents.h"
#include "game/match/CharacterDeathClientSystem.h"
#include "game/match/tests/FullHealth.h"
#include "game/player/ThirdPersonCharacterComponent.h"
#include "game/player/ThirdPersonCharacterControl.h"

#include <gtest/gtest.h>

namespace game {
namespace {

constexpr float kStep = 1.0f / 60.0f;

using game::testing::FullHealth;

// Updates from the first heal tick to the cap, with the server clock kept in single precision.
int UpdatesToHealFrom(float start, bool inFinisher = false) {
    // A second at full health runs the clock up before the hit, so healing starts from a settled
    // state.
    Health h = FullHealth();
    float time = 0.0f;
    for (int i = 0; i < 60; ++i) CharacterDeathClientSystem::HealingStep(h, inFinisher, true, time += kStep, kStep);
    // Nothing but the health value changes, so HealingStep has to notice the hit by itself.
    h.CurrentHealth = start;  // a hit
    int healing = 0;
    for (int i = 0; i < 60 * 20; ++i) {
        CharacterDeathClientSystem::HealingStep(h, inFinisher, true, time += kStep, kStep);
        // The wait before healing is not counted, since there health still equals start and
        // IsHealing is false.
        if (h.IsHealing || h.CurrentHealth != start) ++healing;
        if (h.CurrentHealth >= 100.0f && !h.IsHealing) return healing;
    }
    // Not healed within 20 s. The finisher case expects this result.
    return -1;
}

TEST(Healing, RampTakesTheUpdatesOfEachStartingHealth) {
    // Healing is not linear: from 80 the missing 20 points take 11 updates, while from 50 the
    // missing 50 take 60.
    const std::pair<float, int> cases[] = {{50.0f, 60}, {80.0f, 11}, {20.0f, 133}, {1.0f, 187}};
    for (const auto& [start, updates] : cases) EXPECT_EQ(UpdatesToHealFrom(start), updates) << start;
    EXPECT_EQ(UpdatesToHealFrom(50.0f, true), -1) << "no heal starts during a finisher";
}

TEST(Healing, FullHealthStaysFullAndNeverDividesByZero) {
    Health h = FullHealth();
    h.LastHitTime = 0.5f;  // an old change, so the heal start fires at the cap
    float time = 0.5f;
    for (int i = 0; i < 60 * 10; ++i) {
        CharacterDeathClientSystem::HealingStep(h, false, true, time += kStep, kStep);
        // An exact comparison also catches a NaN from dividing by the missing health of zero, as
        // NaN equals nothing.
        ASSERT_EQ(h.CurrentHealth, 100.0f) << i;
        ASSERT_FALSE(h.IsHealing) << i;
    }
}

class ServerHealth : public ::testing::Test {
protected:
    bm::Entity AddCharacter() {
        const bm::Entity e = world_.CreateEntity<ThirdPersonCharacterComponent, ThirdPersonCharacterControl, bm::GhostOwnerIsLocal>();
        Health h = FullHealth();
        world_.AddComponent(e, h);
        return e;
    }
    bm::World world_{"ServerWorld", bm::WorldFlags::Game | bm::WorldFlags::Server};
};

TEST_F(ServerHealth, SpawnShieldHoldsForTheFirst181UpdatesAt60Hz) {
    world_.GetOrCreateSystem<CharacterDeathClientSystem>();
    const bm::Entity character = AddCharacter();
    for (int update = 1; update <= 200; ++update) {
        world_.Step(kStep);
        // 180 updates make 3 s at 60 Hz. The shield is still up after update 181 and down from 182
        // on, through the end of the loop.
        ASSERT_EQ(world_.GetComponent<Health>(character).IsShieldActivated, update <= 181) << update;
    }
}

}  // namespace
}  // namespace game
