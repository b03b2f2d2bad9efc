// The weapon rays against a small collision world: the view ray finds the aim point, the muzzle
// ray what stands in the way; triggers, non-responding colliders and the shooter pass through.
#include "engine/physics/tests/PhysicsFixture.h"
#include "game/weapons/WeaponUtilities.h"

#include <cstring>
#include <random>

namespace game::testing {
namespace {

using bm::testing::Box;
using bm::testing::Response;

// Places boxes in a physics world, fires shots through WeaponUtilities and checks the entity,
// point, normal and distance that come back. Shots leave origin_ along +z unless a test picks its
// own direction, so a box 1 deep centred at z = 20 is met at z = 19.5. Bodies must be stepped into
// the world before a cast: Shoot does that itself, while tests that call WeaponUtilities directly
// call Step first. The last test replaces hand-placed scenes with a random one and checks each
// shot against a result it works out separately.
class WeaponRays : public bm::testing::PhysicsFixture {
protected:
    WeaponRays() {
        ignoredHolder_ = world.CreateEntity();
        world.AddBuffer<WeaponShotIgnoredEntity>(ignoredHolder_);
    }
    bm::DynamicBuffer<WeaponShotIgnoredEntity> Ignored() { return world.GetBuffer<WeaponShotIgnoredEntity>(ignoredHolder_); }
    // A null muzzle asks for the view ray alone. Stepping on each call lets a test add or destroy
    // bodies between two shots.
    WeaponShotResult Shoot(const bm::float3* muzzle, float range = 100.0f) {
        Step();
        return WeaponUtilities::CalculateTwoStepRaycastShot(origin_, muzzle, direction_, range, Collision(), hits_, Ignored());
    }

    const bm::float3 origin_{0.0f, 1.5f, 0.0f};
    const bm::float3 direction_{0.0f, 0.0f, 1.0f};
    // Handed to each cast as working storage; the tests neither read it nor clear it between
    // shots.
    std::vector<bm::RaycastHit> hits_;
    bm::Entity ignoredHolder_;
};

TEST_F(WeaponRays, TheViewRayFindsTheTargetAndAMissEndsAtTheRaysFarEnd) {
    const bm::Entity target = AddBody(Box({1.0f, 3.0f, 1.0f}), {0.0f, 1.5f, 20.0f}, false);
    // Set off to the side, below and ahead of origin_, so the view ray and the muzzle ray are
    // different lines that end on the same face.
    const bm::float3 muzzle(0.3f, 1.4f, 0.5f);
    const WeaponShotResult hit = Shoot(&muzzle);
    EXPECT_TRUE(hit.hitFound);
    EXPECT_EQ(hit.hitEntity, target);
    EXPECT_NEAR(hit.hitPosition.z, 19.5f, 1e-3f);
    EXPECT_NEAR(hit.hitNormal.z, -1.0f, 1e-3f);

    world.DestroyEntity(target);
    const WeaponShotResult miss = Shoot(&muzzle, 50.0f);
    EXPECT_FALSE(miss.hitFound);
    EXPECT_TRUE(miss.hitEntity.IsNull());
    // The distance of a miss counts from the view origin; from the muzzle the same end point would
    // be about 49.5 away.
    EXPECT_FLOAT_EQ(miss.hitDistance, 50.0f);
    EXPECT_EQ(miss.hitPosition, origin_ + direction_ * 50.0f);
    EXPECT_EQ(miss.hitNormal, bm::float3(0.0f));
}

TEST_F(WeaponRays, AWallBetweenMuzzleAndAimPointIsTheHitMeasuredFromTheMuzzle) {
    const bm::Entity target = AddBody(Box({1.0f, 3.0f, 1.0f}), {0.0f, 1.5f, 20.0f}, false);
    // Beside the view ray, across the muzzle's path to the aim point.
    const bm::Entity wall = AddBody(Box({1.0f, 1.0f, 0.2f}), {2.5f, 1.5f, 10.0f});
    // The aim point is (0, 1.5, 19.5). At the wall's near face, z = 9.9, the muzzle path has
    // covered 9.9 / 19.5 of its way, so x has dropped from 5 to about 2.46, inside the wall's 2 to
    // 3. The view ray stays at x = 0 and misses the wall.
    const bm::float3 muzzle(5.0f, 1.5f, 0.0f);
    const WeaponShotResult shot = Shoot(&muzzle);
    EXPECT_TRUE(shot.hitFound);
    EXPECT_EQ(shot.hitEntity, wall);
    EXPECT_NEAR(shot.hitPosition.z, 9.9f, 0.05f);
    // About 10.22 here, from 2.54 sideways and 9.9 forward.
    EXPECT_NEAR(shot.hitDistance, glm::length(shot.hitPosition - muzzle), 1e-3f);

    // Without a muzzle the bullet path is not checked: the view ray's target stands.
    const WeaponShotResult viewOnly = Shoot(nullptr);
    EXPECT_EQ(viewOnly.hitEntity, target);
    EXPECT_NEAR(viewOnly.hitDistance, 20.0f - 0.5f, 1e-3f);
}

TEST_F(WeaponRays, TriggersUnresponsiveCollidersTheShooterAndCategoryFourPassThrough) {
    const bm::Entity target = AddBody(Box({1.0f, 3.0f, 1.0f}), {0.0f, 1.5f, 20.0f}, false);
    // This panel and the next two lie across both rays in front of the target, so wrongly
    // accepting one of them would change the hit entity.
    AddBody(Box({2.0f, 2.0f, 0.2f}, {}, Response(bm::CollisionResponsePolicy::RaiseTriggerEvents)), {0.0f, 1.5f, 4.0f});
    AddBody(Box({2.0f, 2.0f, 0.2f}, {}, Response(bm::CollisionResponsePolicy::None)), {0.0f, 1.5f, 6.0f});
    // Keeps the default response, so only its layer bit sets it apart from a body that stops
    // shots.
    AddBody(Box({2.0f, 2.0f, 0.2f}, bm::testing::Layer(1u << 4)), {0.0f, 1.5f, 8.0f});
    // Spans z = -0.3 to 0.7: the view ray starts inside the shooter, while the muzzle at z = 0.8
    // is just outside.
    const bm::Entity shooter = AddBody(Box({1.0f, 3.0f, 1.0f}), {0.0f, 1.5f, 0.2f}, false);
    Ignored().Add(WeaponShotIgnoredEntity{shooter});
    const bm::float3 muzzle(0.3f, 1.5f, 0.8f);
    EXPECT_EQ(Shoot(&muzzle).hitEntity, target);

    // A solid collider that raises collision events still stops the shot.
    const bm::Entity loud =
        AddBody(Box({2.0f, 2.0f, 0.2f}, {}, Response(bm::CollisionResponsePolicy::CollideRaiseCollisionEvents)), {0.0f, 1.5f, 12.0f});
    EXPECT_EQ(Shoot(&muzzle).hitEntity, loud);
}

TEST_F(WeaponRays, TheSingleViewRayEndsWhereItHitOrAtItsRange) {
    AddBody(Box({1.0f, 3.0f, 1.0f}), {0.0f, 1.5f, 20.0f});
    Step();
    const WeaponShotResult hit =
        WeaponUtilities::CalculateIndividualRaycastShotFromCamera(origin_, direction_, 100.0f, Collision(), hits_, Ignored());
    EXPECT_TRUE(hit.hitFound);
    EXPECT_NEAR(hit.hitPosition.z, 19.5f, 1e-3f);
    const WeaponShotResult miss =
        WeaponUtilities::CalculateIndividualRaycastShotFromCamera(origin_, -direction_, 30.0f, Collision(), hits_, Ignored());
    EXPECT_FALSE(miss.hitFound);
    EXPECT_EQ(miss.hitPosition, origin_ - direction_ * 30.0f);
}

// The shot is the closest valid hit among every hit of each ray, however the rays are cast: among
// scattered walls, triggers, unresponsive panels and ignored bodies (the shooter first, others
// later in the list), random shots match that reference exactly, bit for bit.
TEST_F(WeaponRays, ACrowdedSceneGivesEachShotTheClosestValidHitOfAllTheRaysHits) {
    // The fixed seed repeats the same scene and shots on each run of a build. Each draw advances
    // the one generator, so adding or removing a draw changes everything after it.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> across(-12.0f, 12.0f);
    std::uniform_real_distribution<float> ahead(2.0f, 60.0f);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const bm::Entity shooter = AddBody(Box({1.0f, 3.0f, 1.0f}), {0.0f, 1.5f, 0.2f}, false);
    Ignored().Add(WeaponShotIgnoredEntity{shooter});
    for (int i = 0; i < 60; ++i) {
        const bm::float3 at(across(random), 1.5f + across(random) * 0.1f, ahead(random));
        const float kind = unit(random);
        const bm::float3 size(0.5f + unit(random) * 2.0f, 0.5f + unit(random) * 2.0f, 0.2f + unit(random));
        // The thresholds split the bodies into about 15% triggers, 10% unresponsive, 10% ignored
        // and 65% solid, or roughly 9, 6, 6 and 39 of the 60.
        if (kind < 0.15f) {
            AddBody(Box(size, {}, Response(bm::CollisionResponsePolicy::RaiseTriggerEvents)), at);
        } else if (kind < 0.25f) {
            AddBody(Box(size, {}, Response(bm::CollisionResponsePolicy::None)), at);
        } else if (kind < 0.35f) {
            Ignored().Add(WeaponShotIgnoredEntity{AddBody(Box(size), at, false)});
        } else {
            AddBody(Box(size), at, kind < 0.7f);
        }
    }
    Step();
    // Gathers all hits of the ray under the weapon filter and only then picks the closest valid
    // one, so the result does not depend on the order in which hits are found.
    const auto reference = [&](const bm::float3& from, const bm::float3& to, bm::RaycastHit& closest) {
        std::vector<bm::RaycastHit> all;
        bm::RaycastInput ray;
        ray.Start = from;
        ray.End = to;
        ray.Filter = WeaponUtilities::kWeaponRayFilter;
        Collision().CastRay(ray, all);
        return WeaponUtilities::GetClosestValidWeaponRaycastHit(all, Ignored(), closest);
    };
    // Stricter than comparing floats with ==, since 0 and -0 differ here; the expected end point
    // must therefore come from the same arithmetic as the result.
    const auto same = [](const bm::float3& a, const bm::float3& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; };
    int hits = 0, blocked = 0;
    for (int shot = 0; shot < 400; ++shot) {
        const bm::float3 direction = glm::normalize(bm::float3(across(random) * 0.04f, across(random) * 0.01f, 1.0f));
        // At z = 0.8 the muzzle clears the shooter's face at 0.7 and stays short of the scattered
        // bodies, whose nearest possible face is 2 - 0.6 = 1.4.
        const bm::float3 muzzle(across(random) * 0.1f, 1.5f + across(random) * 0.02f, 0.8f);
        const float range = 80.0f;
        const WeaponShotResult result =
            WeaponUtilities::CalculateTwoStepRaycastShot(origin_, &muzzle, direction, range, Collision(), hits_, Ignored());

        bm::RaycastHit view, path;
        bm::float3 position = origin_ + direction * range;
        bm::Entity entity;
        bm::float3 normal(0.0f);
        const bool found = reference(origin_, position, view);
        if (found) {
            position = view.Position;
            entity = view.Entity;
            normal = view.SurfaceNormal;
            // The muzzle ray is cast only after a view hit, and only as far as that hit. If it
            // finds nothing, the view hit stands.
            if (reference(muzzle, position, path)) {
                // The muzzle ray usually ends on the viewed body itself, so only a different
                // entity counts as blocked.
                blocked += path.Entity != entity ? 1 : 0;
                position = path.Position;
                entity = path.Entity;
                normal = path.SurfaceNormal;
            }
        }
        ASSERT_EQ(result.hitFound, found) << "shot " << shot;
        EXPECT_EQ(result.hitEntity, entity) << "shot " << shot;
        EXPECT_TRUE(same(result.hitPosition, position) && same(result.hitNormal, normal)) << "shot " << shot;
        hits += found ? 1 : 0;
    }
    // The scene must give both outcomes and shots whose bullet path is blocked.
    EXPECT_GT(hits, 100);
    // At least 11 of the 400 shots must miss, or the far-end result would hardly be exercised.
    EXPECT_LT(hits, 390);
    EXPECT_GT(blocked, 5);
}

}  // namespace
}  // namespace game::testing
