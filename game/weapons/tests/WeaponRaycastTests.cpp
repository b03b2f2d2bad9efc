// The weapon rays against a small collision world: the view ray finds the aim point, the muzzle
// ray what stands in the way; triggers, non-responding colliders and the shooter pass through.
#include "engine/physics/tests/PhysicsFixture.h"
#include "game/weapons/WeaponUtilities.h"

namespace game::testing {
namespace {

using bm::testing::Box;
using bm::testing::Response;

class WeaponRays : public bm::testing::PhysicsFixture {
protected:
    WeaponRays() {
        ignoredHolder_ = world.CreateEntity();
        world.AddBuffer<WeaponShotIgnoredEntity>(ignoredHolder_);
    }
    bm::DynamicBuffer<WeaponShotIgnoredEntity> Ignored() { return world.GetBuffer<WeaponShotIgnoredEntity>(ignoredHolder_); }
    WeaponShotResult Shoot(const bm::float3* muzzle, float range = 100.0f) {
        Step();
        return WeaponUtilities::CalculateTwoStepRaycastShot(origin_, muzzle, direction_, range, Collision(), hits_, Ignored());
    }

    const bm::float3 origin_{0.0f, 1.5f, 0.0f};
    const bm::float3 direction_{0.0f, 0.0f, 1.0f};
    std::vector<bm::RaycastHit> hits_;
    bm::Entity ignoredHolder_;
};

TEST_F(WeaponRays, TheViewRayFindsTheTargetAndAMissEndsAtTheRaysFarEnd) {
    const bm::Entity target = AddBody(Box({1.0f, 3.0f, 1.0f}), {0.0f, 1.5f, 20.0f}, false);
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
    EXPECT_FLOAT_EQ(miss.hitDistance, 50.0f);
    EXPECT_EQ(miss.hitPosition, origin_ + direction_ * 50.0f);
    EXPECT_EQ(miss.hitNormal, bm::float3(0.0f));
}

TEST_F(WeaponRays, AWallBetweenMuzzleAndAimPointIsTheHitMeasuredFromTheMuzzle) {
    const bm::Entity target = AddBody(Box({1.0f, 3.0f, 1.0f}), {0.0f, 1.5f, 20.0f}, false);
    // Beside the view ray, across the muzzle's path to the aim point.
    const bm::Entity wall = AddBody(Box({1.0f, 1.0f, 0.2f}), {2.5f, 1.5f, 10.0f});
    const bm::float3 muzzle(5.0f, 1.5f, 0.0f);
    const WeaponShotResult shot = Shoot(&muzzle);
    EXPECT_TRUE(shot.hitFound);
    EXPECT_EQ(shot.hitEntity, wall);
    EXPECT_NEAR(shot.hitPosition.z, 9.9f, 0.05f);
    EXPECT_NEAR(shot.hitDistance, glm::length(shot.hitPosition - muzzle), 1e-3f);

    // Without a muzzle the bullet path is not checked: the view ray's target stands.
    const WeaponShotResult viewOnly = Shoot(nullptr);
    EXPECT_EQ(viewOnly.hitEntity, target);
    EXPECT_NEAR(viewOnly.hitDistance, 20.0f - 0.5f, 1e-3f);
}

TEST_F(WeaponRays, TriggersUnresponsiveCollidersTheShooterAndCategoryFourPassThrough) {
    const bm::Entity target = AddBody(Box({1.0f, 3.0f, 1.0f}), {0.0f, 1.5f, 20.0f}, false);
    AddBody(Box({2.0f, 2.0f, 0.2f}, {}, Response(bm::CollisionResponsePolicy::RaiseTriggerEvents)), {0.0f, 1.5f, 4.0f});
    AddBody(Box({2.0f, 2.0f, 0.2f}, {}, Response(bm::CollisionResponsePolicy::None)), {0.0f, 1.5f, 6.0f});
    AddBody(Box({2.0f, 2.0f, 0.2f}, bm::testing::Layer(1u << 4)), {0.0f, 1.5f, 8.0f});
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

}  // namespace
}  // namespace game::testing
