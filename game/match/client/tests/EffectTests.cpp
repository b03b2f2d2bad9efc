// The effect choice of the client's characters and the heal particles, with a world stepped at 60 Hz.
#include "engine/ecs/Ecs.h"
#include "game/match/tests/FullHealth.h"
#include "game/match/client/CharacterParticleEffect.h"
#include "game/match/client/DamageEffectComponent.h"
#include "game/match/client/HealEffectComponent.h"
#include "game/match/client/MaterialPropertyDesolve.h"
#include "game/match/client/MaterialPropertyFade.h"
#include "game/match/client/MaterialPropertySize.h"
#include "game/match/client/MaterialPropertySwitch.h"
#include "game/match/client/UpdateEffectSystem.h"
#include "game/player/MaterialEntityBuffer.h"
#include "game/player/ThirdPersonCharacterComponent.h"

#include <gtest/gtest.h>

namespace game {
namespace {

// Gives characters a hand-set Health, steps UpdateEffectSystem and looks at which effect
// components turn up. These sit on the renderers listed in the character's MaterialEntityBuffer,
// not on the character, so the checks go through that list. The particle prefab has to exist
// before a character is added, because each character stores a reference to it.
constexpr float kStep = 1.0f / 60.0f;

using game::testing::FullHealth;

class ClientEffects : public ::testing::Test {
protected:
    void SetUp() override {
        // It has no CharacterParticleEffect, so the particle query below counts spawned particles
        // and not the prefab.
        particle_ = world_.CreateEntity<bm::Prefab, bm::LocalTransform>();
        world_.GetOrCreateSystem<UpdateEffectSystem>();
    }
    // Disabled renderers are listed after the enabled ones: with 3 and 1, indices 0 to 2 are
    // enabled and index 3 is disabled. None starts with an effect component, so one found later
    // came from the update.
    bm::Entity AddCharacter(float health, bool healing, bool hit, int renderers, int disabled = 0) {
        const bm::Entity e = world_.CreateEntity<bm::LocalTransform>();
        ThirdPersonCharacterComponent component;
        component.HealParticlePrefab = particle_;
        world_.AddComponent(e, component);
        Health h = FullHealth();
        h.CurrentHealth = health;
        h.IsHealing = healing;
        h.IsRecieveDamage = hit;
        world_.AddComponent(e, h);
        world_.AddBuffer<MaterialEntityBuffer>(e);
        for (int i = 0; i < renderers + disabled; ++i) {
            const bm::Entity r = world_.CreateEntity<MaterialPropertyDesolve, MaterialPropertyFade, MaterialPropertySize,
                                                     MaterialPropertySwitch>();
            if (i >= renderers) world_.AddComponent<bm::Disabled>(r);
            world_.GetBuffer<MaterialEntityBuffer>(e).Add({r});
        }
        return e;
    }
    bm::Entity Renderer(bm::Entity character, int i) { return world_.GetBuffer<MaterialEntityBuffer>(character)[i].Entity; }

    bm::World world_{"ClientWorld", bm::WorldFlags::Game | bm::WorldFlags::Client};
    bm::Entity particle_;
};

TEST_F(ClientEffects, HealingBeatsLowHealthWhichBeatsAHit) {
    enum class Effect { None, Heal, LowHealth, Hit };
    struct Case {
        const char* name;
        float health;
        bool healing, hit;
        Effect expected;
    };
    // The cases mark the edges of low health: exactly 20 still counts, while 0 does not, so a dead
    // character that is hit shows the hit.
    const Case cases[] = {
        {"healing and hit", 50.0f, true, true, Effect::Heal},
        {"low health and hit", 15.0f, false, true, Effect::LowHealth},
        {"exactly 20", 20.0f, false, false, Effect::LowHealth},
        {"dead and hit", 0.0f, false, true, Effect::Hit},
        {"healthy hit", 50.0f, false, true, Effect::Hit},
        {"healthy", 50.0f, false, false, Effect::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bm::Entity character = AddCharacter(c.health, c.healing, c.hit, 1);
        world_.Step(kStep);
        const bm::Entity r = Renderer(character, 0);
        EXPECT_EQ(world_.HasComponent<HealEffectComponent>(r), c.expected == Effect::Heal);
        // Low health and a hit share one component, so its presence alone cannot tell them apart.
        // The target size does: 0.005 for low health, 0.1 for a hit.
        EXPECT_EQ(world_.HasComponent<DamageEffectComponent>(r), c.expected == Effect::LowHealth || c.expected == Effect::Hit);
        if (world_.HasComponent<DamageEffectComponent>(r)) {
            const float target = world_.GetComponent<DamageEffectComponent>(r).targetSizeValue;
            EXPECT_FLOAT_EQ(target, c.expected == Effect::Hit ? 0.1f : 0.005f);
        }
        world_.DestroyEntity(character);
    }
}

TEST_F(ClientEffects, EachEnabledRendererOfAHealingCharacterBringsOneParticleThatLivesTwoSeconds) {
    const bm::Entity character = AddCharacter(50.0f, true, false, 3, 1);
    world_.Step(kStep);
    const bm::EntityQuery particles = world_.CreateQuery(bm::QueryDesc().WithAll<CharacterParticleEffect>());
    EXPECT_EQ(particles.CalculateEntityCount(), 3);
    EXPECT_FALSE(world_.HasComponent<HealEffectComponent>(Renderer(character, 3)));
    // Healing stops so that the counts below concern the first three particles alone.
    world_.GetComponentRW<Health>(character).IsHealing = false;
    // Two seconds are 120 updates at 60 Hz. After 119 all three particles must still be there. The
    // two steps that follow, instead of one, leave room for rounding in the summed time and for
    // the removal to take effect.
    for (int i = 0; i < 119; ++i) world_.Step(kStep);
    EXPECT_EQ(particles.CalculateEntityCount(), 3);
    world_.Step(kStep);
    world_.Step(kStep);
    EXPECT_EQ(particles.CalculateEntityCount(), 0);
}

}  // namespace
}  // namespace game
