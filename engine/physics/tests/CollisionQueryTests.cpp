// Queries on hand-placed shapes: rays, collider casts, point distances, with filters, the group
// rule, triggers and compounds, and what bad input gives.
#include "PhysicsFixture.h"

#include "engine/physics/BulletConvert.h"
#include "engine/physics/PhysicsAuthoring.h"

#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <glm/gtc/constants.hpp>
#include <glm/gtx/quaternion.hpp>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <thread>

namespace bm::testing {
namespace {

using QueryTest = PhysicsFixture;

// Two filters with the same nonzero group are decided by its sign alone: positive meets, negative
// never does, whatever the masks say. In the other cases each filter's mask must accept the
// other's category, so one refusal is enough. The table holds one row or more for each of these
// outcomes.
TEST(CollisionFilterTest, MasksAndTheGroupRule) {
    struct Case {
        const char* label;
        CollisionFilter a, b;
        bool enabled;
    };
    // In the second row the first mask is 2 and the second category is 4; 2 & 4 is 0, so the pair
    // is refused although the other mask takes everything. In the weapon rows 0xFFFFFFEF has only
    // bit 4 cleared, so 1u << 4 is refused and its neighbour 1u << 3 is accepted.
    const Case cases[] = {
        {"default meets default", CollisionFilter::Default(), CollisionFilter::Default(), true},
        {"a does not take b's category", Layer(1, 2), Layer(4, 0xFFFFFFFF), false},
        {"b does not take a's category", Layer(1, 0xFFFFFFFF), Layer(2, 2), false},
        {"each takes the other", Layer(1, 2), Layer(2, 1), true},
        {"same positive group overrides masks", Layer(1, 0, 3), Layer(2, 0, 3), true},
        {"same negative group never", CollisionFilter{0xFFFFFFFF, 0xFFFFFFFF, -3}, CollisionFilter{0xFFFFFFFF, 0xFFFFFFFF, -3}, false},
        {"different groups fall back to masks", Layer(1, 0, 3), Layer(2, 0, 4), false},
        {"zero filter meets nothing", CollisionFilter::Zero(), CollisionFilter::Default(), false},
        {"weapon rays skip category 4", CollisionFilter{0xFFFFFFFF, 0xFFFFFFEF, 0}, Layer(1u << 4), false},
        {"weapon rays take category 3", CollisionFilter{0xFFFFFFFF, 0xFFFFFFEF, 0}, Layer(1u << 3), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(CollisionFilter::IsCollisionEnabled(c.a, c.b), c.enabled);
        // The rule has to be symmetric: the answer may not depend on which filter belongs to the
        // query and which to the body.
        EXPECT_EQ(CollisionFilter::IsCollisionEnabled(c.b, c.a), c.enabled);
    }
}

// A ray straight down from y = 10 onto each kind of shape, its top at y = 1.
TEST_F(QueryTest, RayHitsEveryShapeKindAtItsSurface) {
    // A pyramid with its base at y = 0 and its tip at y = 1, so the ray at its centre comes down
    // exactly on the tip.
    const float3 hull[] = {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}, {0, 1, 0}};
    const float3 quad[] = {{-2, 1, -2}, {2, 1, -2}, {2, 1, 2}, {-2, 1, 2}};
    const int32_t quadTriangles[] = {0, 1, 2, 0, 2, 3};
    TerrainGeometry terrain;
    // Nine heights make a grid of 3 by 3 samples, 2 units apart in x and z, all at height 1.
    terrain.SizeX = terrain.SizeZ = 3;
    terrain.Scale = float3(2.0f, 1.0f, 2.0f);
    terrain.Heights.assign(9, 1.0f);
    struct Case {
        const char* label;
        Collider::Result collider;
        float3 at;
    };
    // The positions bring each top to y = 1. The box is 2 high about its centre, while the capsule
    // stands on its origin and is 2 tall in all, so it is placed at y = -1.
    const Case cases[] = {
        {"box", Box(float3(2.0f)), float3(0, 0, 0)},
        {"sphere", Sphere(1.0f), float3(10, 0, 0)},
        {"capsule", Capsule(0.5f, 2.0f), float3(20, -1, 0)},
        {"convex hull", Collider::CreateConvexHull(hull), float3(30, 0, 0)},
        {"mesh", Collider::CreateMesh(quad, quadTriangles), float3(40, 0, 0)},
        {"terrain", Collider::CreateTerrain(terrain), float3(48, 0, -2)},
    };
    std::vector<Entity> entities;
    for (const Case& c : cases) {
        // A factory returns null for geometry it refuses, so a bad shape stops the test here under
        // its own label instead of showing up later as a missed ray.
        ASSERT_TRUE(c.collider) << c.label;
        entities.push_back(AddBody(c.collider, c.at));
    }
    // Bodies are added before the step and queried after it, an order that each test of the
    // collision world here keeps.
    Step();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].label);
        // Index 5 is the terrain, whose ray goes down at x = 50 and z = 0, one cell of 2 units
        // from the body's position on each axis. A row inserted before it would have to change
        // this index.
        const float x = i == 5 ? 50.0f : cases[i].at.x;
        const float z = 0.0f;
        RaycastHit hit;
        ASSERT_TRUE(Collision().CastRay(RaycastInput{float3(x, 10, z), float3(x, -10, z)}, hit));
        EXPECT_EQ(hit.Entity, entities[i]);
        EXPECT_NEAR(hit.Position.y, 1.0f, 0.02f);
        // The ray is 20 long and meets the surface after 9, from y = 10 to y = 1, so the fraction
        // is 0.45.
        EXPECT_NEAR(hit.Fraction, 9.0f / 20.0f, 0.001f);
        EXPECT_NEAR(hit.SurfaceNormal.y, 1.0f, 0.01f);
        // Only children of a compound get a key; a hit on a mesh or terrain leaves it empty too.
        EXPECT_TRUE(hit.ColliderKey.IsEmpty());
    }
    // At x = 5 the ray passes between the box, which ends at x = 1, and the sphere, which begins
    // at x = 9.
    RaycastHit miss;
    EXPECT_FALSE(Collision().CastRay(RaycastInput{float3(5, 10, 0), float3(5, -10, 0)}, miss));
}

// Four unit boxes stand in a row along the ray, each differing in category, group or response, so
// the list of entities met shows which rule let each one through.
TEST_F(QueryTest, AllHitsAreSortedAndFiltersTriggersAndGroupsApply) {
    const Entity near = AddBody(Box(float3(1.0f), Layer(1)), float3(0, 0, 2));
    const Entity trigger = AddBody(Box(float3(1.0f), Layer(1), Response(CollisionResponsePolicy::RaiseTriggerEvents)), float3(0, 0, 4));
    const Entity far = AddBody(Box(float3(1.0f), Layer(2, 0xFFFFFFFF, 7)), float3(0, 0, 6));
    const Entity hidden = AddBody(Box(float3(1.0f), CollisionFilter{0xFFFFFFFF, 0xFFFFFFFF, -7}), float3(0, 0, 8));
    Step();
    const float3 from(0, 0, 0), to(0, 0, 10);

    // With no filter and no interaction given, the ray meets the trigger like a solid body, and
    // the group of -7 does not hide the last box, since the query is not in that group.
    std::vector<RaycastHit> hits;
    ASSERT_TRUE(Collision().CastRay(RaycastInput{from, to}, hits));
    // An assertion rather than an expectation, because the lines below index the first four hits.
    ASSERT_EQ(hits.size(), 4u);
    EXPECT_EQ(hits[0].Entity, near);
    EXPECT_EQ(hits[1].Entity, trigger);
    EXPECT_TRUE(hits[1].Material.IsTrigger());
    EXPECT_EQ(hits[2].Entity, far);
    EXPECT_EQ(hits[3].Entity, hidden);
    // The front faces lie at z = 1.5, 3.5, 5.5 and 7.5 on a ray of length 10, so the fractions are
    // 0.15, 0.35, 0.55 and 0.75 and must rise strictly.
    for (size_t i = 1; i < hits.size(); ++i) EXPECT_LT(hits[i - 1].Fraction, hits[i].Fraction);

    struct Case {
        const char* label;
        CollisionFilter filter;
        QueryInteraction interaction;
        std::vector<Entity> expected;
    };
    // The mask of 2 drops both boxes of category 1 but keeps the last one, which belongs to every
    // category. The filter with zero masks and group 7 can reach only the box in group 7. Against
    // group -7 only the last box is refused: 7 and -7 are different groups, so the masks decide
    // for the third.
    const Case cases[] = {
        {"ignoring triggers", CollisionFilter::Default(), QueryInteraction::IgnoreTriggers, {near, far, hidden}},
        {"only category 2 (and what belongs to all)", Layer(0xFFFFFFFF, 2), QueryInteraction::Default, {far, hidden}},
        {"same positive group meets despite masks", CollisionFilter{0, 0, 7}, QueryInteraction::Default, {far}},
        {"same negative group is never met", CollisionFilter{0xFFFFFFFF, 0xFFFFFFFF, -7}, QueryInteraction::Default, {near, trigger, far}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Emptied for each row so that hits of the row before cannot end up in the comparison.
        hits.clear();
        Collision().CastRay(RaycastInput{from, to, c.filter, c.interaction}, hits);
        std::vector<Entity> got;
        for (const auto& h : hits) got.push_back(h.Entity);
        // Comparing whole vectors checks the order along the ray as well as which entities were
        // met.
        EXPECT_EQ(got, c.expected);
    }
}

TEST_F(QueryTest, BadInputGivesNoHit) {
    // The floor's top is at y = 0.5 and it reaches 50 units each way, so there is a body under the
    // queries and an empty world is not what makes them fail.
    AddBody(Box(float3(100.0f, 1.0f, 100.0f)), float3(0));
    Step();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    RaycastHit hit;
    std::vector<RaycastHit> hits;
    EXPECT_FALSE(Collision().CastRay(RaycastInput{float3(nan, 5, 0), float3(0, -5, 0)}, hit));
    EXPECT_FALSE(Collision().CastRay(RaycastInput{float3(0, 5, 0), float3(0, inf, 0)}, hits));
    // A ray of no length gives no hit even though its point lies inside the floor.
    EXPECT_FALSE(Collision().CastRay(RaycastInput{float3(0, 0.2f, 0), float3(0, 0.2f, 0)}, hit));
    ClosestHitCollector collector;
    // A zero direction cannot be followed, whatever length comes with it; the next casts have NaN
    // in the origin, then in the radius, and the capsule has a length of zero.
    EXPECT_FALSE(Collision().SphereCast(float3(0, 5, 0), 0.5f, float3(0), 10.0f, collector));
    EXPECT_FALSE(Collision().SphereCast(float3(nan, 5, 0), 0.5f, float3(0, -1, 0), 10.0f, collector));
    EXPECT_FALSE(Collision().SphereCast(float3(0, 5, 0), nan, float3(0, -1, 0), 10.0f, collector));
    EXPECT_FALSE(Collision().CapsuleCast(float3(0, 5, 0), float3(0, 6, 0), 0.5f, float3(0, -1, 0), 0.0f, collector));
    // One collector is shared by the casts above, so this shows that none of them passed it a hit.
    EXPECT_EQ(collector.NumHits, 0);
    std::vector<DistanceHit> near;
    EXPECT_FALSE(Collision().CalculateDistance(PointDistanceInput{float3(0, nan, 0), 5.0f}, near));
    EXPECT_FALSE(Collision().CalculateDistance(PointDistanceInput{float3(0, 1, 0), -1.0f}, near));
    // The counterpart to the refusals: the point is 0.5 above the floor and the limit is 1, so the
    // same query with good values does find it.
    EXPECT_TRUE(Collision().CalculateDistance(PointDistanceInput{float3(0, 1, 0), 1.0f}, near));
}

// The orbit camera's kind of collector: pass over the followed entity and back faces, keep the
// closest of the rest.
class IgnoringCollector : public IColliderCastCollector {
public:
    // The direction must be the one given to the cast, since AddHit uses its sign to tell front
    // faces from back faces.
    IgnoringCollector(Entity ignored, float3 castDirection) : ignored_(ignored), direction_(castDirection) {}
    // Returns false for a hit it passes over, leaving the count and the closest hit untouched, and
    // true for one it counts.
    bool AddHit(const ColliderCastHit& hit) override {
        if (hit.Entity == ignored_ || !hit.Material.IsSolid()) return false;
        // A face that looks back at the caster has a normal against the cast. For a cast along -z
        // a normal of +z gives 1 and is kept, while -z gives -1 and is dropped.
        if (glm::dot(hit.SurfaceNormal, -direction_) < 0.0f) return false;
        // Compares fractions itself, so the result does not depend on the order in which hits
        // arrive; of two equal ones the first stays.
        if (hit.Fraction < closest_) {
            closest_ = hit.Fraction;
            ClosestHit = hit;
        }
        // Counts each accepted hit, not only those that became the closest, so two walls on the
        // path give 2.
        ++NumHits;
        return true;
    }
    int NumHits = 0;
    // Holds a hit only once NumHits is above zero.
    ColliderCastHit ClosestHit;

private:
    Entity ignored_;
    float3 direction_;
    // Starts above any fraction a cast can give, so the first accepted hit is taken. It is not
    // reset between casts, so a collector serves one cast.
    float closest_ = std::numeric_limits<float>::max();
};

// The sphere starts inside the character and moves along -z through the trigger, whose front is at
// z = -1.5, then meets walls with their fronts at z = -4.75 and -7.75. Three collectors take the
// same path to show what each one keeps.
TEST_F(QueryTest, SphereAndCapsuleCastsFeedTheCollectorInOrder) {
    const Entity character = AddBody(Capsule(0.5f, 2.0f), float3(0, 0, 0), false);
    const Entity trigger = AddBody(Box(float3(3.0f), {}, Response(CollisionResponsePolicy::RaiseTriggerEvents)), float3(0, 1, -3));
    const Entity wall = AddBody(Box(float3(4, 4, 0.5f)), float3(0, 1, -5));
    AddBody(Box(float3(4, 4, 0.5f)), float3(0, 1, -8));
    Step();

    AllHitsCollector all;
    ASSERT_TRUE(Collision().SphereCast(float3(0, 1, 0), 0.1f, float3(0, 0, -1), 10.0f, all));
    // The character the sphere starts inside is not met; the trigger and both walls are.
    ASSERT_EQ(all.Hits.size(), 3u);
    // The trigger comes first: its front is 1.5 away and the sphere's radius takes off 0.1, giving
    // a fraction of about 0.14.
    EXPECT_EQ(all.Hits[0].Entity, trigger);
    for (size_t i = 1; i < all.Hits.size(); ++i) EXPECT_LE(all.Hits[i - 1].Fraction, all.Hits[i].Fraction);

    IgnoringCollector camera(character, float3(0, 0, -1));
    ASSERT_TRUE(Collision().SphereCast(float3(0, 1, 0), 0.1f, float3(0, 0, -1), 10.0f, camera));
    EXPECT_EQ(camera.NumHits, 2);  // the two walls; the trigger is passed over
    EXPECT_EQ(camera.ClosestHit.Entity, wall);
    // The fraction times the cast length is how far the sphere's centre travels: 5 to the wall's
    // middle, less half its thickness and the sphere's radius, or 4.65.
    EXPECT_NEAR(camera.ClosestHit.Fraction * 10.0f, 5.0f - 0.25f - 0.1f, 0.02f);
    EXPECT_NEAR(camera.ClosestHit.SurfaceNormal.z, 1.0f, 0.01f);

    ClosestHitCollector closest;
    ASSERT_TRUE(Collision().SphereCast(float3(0, 1, 0), 0.1f, float3(0, 0, -1), 10.0f, closest, CollisionFilter::Default(),
                                       QueryInteraction::IgnoreTriggers));
    // Stays at 1 although the second wall is also on the path, unlike the count in
    // IgnoringCollector.
    EXPECT_EQ(closest.NumHits, 1);
    EXPECT_EQ(closest.ClosestHit.Entity, wall);

    // A capsule swept sideways into the wall stops where its side touches.
    ClosestHitCollector capsule;
    // The capsule's side reaches x = 2.7 and the wall, 4 wide about x = 0, ends at 2, so there is
    // a gap of 0.7 along the whole sweep.
    EXPECT_FALSE(Collision().CapsuleCast(float3(3, 0.5f, -3), float3(3, 1.5f, -3), 0.3f, float3(0, 0, -1), 5.0f, capsule,
                                         CollisionFilter::Default(), QueryInteraction::IgnoreTriggers))
        << "the wall ends at x = 2";
    ClosestHitCollector capsuleHit;
    // At x = 1 the capsule starts inside the trigger box, so triggers have to be ignored for the
    // wall to be the closest hit.
    ASSERT_TRUE(Collision().CapsuleCast(float3(1, 0.5f, -3), float3(1, 1.5f, -3), 0.3f, float3(0, 0, -1), 5.0f, capsuleHit,
                                        CollisionFilter::Default(), QueryInteraction::IgnoreTriggers));
    EXPECT_EQ(capsuleHit.ClosestHit.Entity, wall);
    // The centre moves from z = -3 until the side touches the front at z = -4.75: 1.75 less the
    // radius of 0.3 is 1.45.
    EXPECT_NEAR(capsuleHit.ClosestHit.Fraction * 5.0f, 2.0f - 0.25f - 0.3f, 0.02f);
}

// Casts against a single body given by the caller, so a copy with another pose can be tested
// without touching the world the body came from.
TEST_F(QueryTest, CastAgainstOneBodyAtAnotherPose) {
    const Entity wall = AddBody(Box(float3(4, 4, 0.5f)), float3(0, 1, -5));
    Step();
    // The scene has one body, so it has index 0; the pointer is checked before use because GetBody
    // can give null.
    const RigidBody* body = Collision().GetBody(0);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->Entity, wall);

    ClosestHitCollector here;
    ASSERT_TRUE(SphereCastAgainstBody(*body, float3(0, 1, 0), 0.1f, float3(0, 0, -1), 10.0f, here));
    EXPECT_NEAR(here.ClosestHit.Fraction * 10.0f, 4.65f, 0.02f);

    // A copy by value: setting its pose below leaves the world's body where it is, and the entity
    // goes along with the copy, so hits still name the wall.
    RigidBody moved = *body;
    moved.WorldFromBody.Position = float3(0, 1, -2);
    ClosestHitCollector there;
    ASSERT_TRUE(SphereCastAgainstBody(moved, float3(0, 1, 0), 0.1f, float3(0, 0, -1), 10.0f, there));
    // With the wall's middle at z = -2 the sphere travels 2 - 0.25 - 0.1 = 1.65.
    EXPECT_NEAR(there.ClosestHit.Fraction * 10.0f, 1.65f, 0.02f);
    EXPECT_EQ(there.ClosestHit.Entity, wall);

    // The wall now covers x = 8 to 12 while the sphere stays at x = 0, so the cast must follow the
    // new pose and miss.
    moved.WorldFromBody.Position = float3(10, 1, -2);
    ClosestHitCollector away;
    EXPECT_FALSE(SphereCastAgainstBody(moved, float3(0, 1, 0), 0.1f, float3(0, 0, -1), 10.0f, away));
    // The world's own body has not moved.
    EXPECT_EQ(Collision().GetBody(0)->WorldFromBody.Position, float3(0, 1, -5));
}

// One body with two boxes, a solid one of category 1 at x = -2 and a trigger of category 2 at x =
// 2. Filter, material and key are taken from the child that is hit, while the entity is that of
// the body.
TEST_F(QueryTest, CompoundChildrenHaveKeysAndTheirOwnFilters) {
    auto left = Box(float3(1.0f), Layer(1));
    auto right = Box(float3(1.0f), Layer(2), Response(CollisionResponsePolicy::RaiseTriggerEvents));
    auto compound = Collider::CreateCompound({{left, {glm::quat(1, 0, 0, 0), float3(-2, 0, 0)}},
                                              {right, {glm::quat(1, 0, 0, 0), float3(2, 0, 0)}}});
    ASSERT_TRUE(compound);
    // The compound's own category is the union of its children's, 1 | 2 = 3, so a query for either
    // category can reach the body.
    EXPECT_EQ(compound->Filter().BelongsTo, 3u);
    const Entity e = AddBody(compound, float3(0, 0, 5));
    Step();

    std::vector<RaycastHit> hits;
    ASSERT_TRUE(Collision().CastRay(RaycastInput{float3(-4, 0, 5), float3(4, 0, 5)}, hits));
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].Entity, e);
    // Keys follow the order of the list given to CreateCompound, not the order along the ray; the
    // ray cast back from the other end below still gives child 0 for the left box.
    EXPECT_EQ(hits[0].ColliderKey, ColliderKey::Child(0));
    // The left box is 1 wide about x = -2, so a ray coming from x = -4 enters at -2.5.
    EXPECT_NEAR(hits[0].Position.x, -2.5f, 0.02f);
    EXPECT_EQ(hits[1].ColliderKey, ColliderKey::Child(1));
    EXPECT_TRUE(hits[1].Material.IsTrigger());

    hits.clear();
    // From this end the ray reaches the right box first, but the mask of 1 refuses its category.
    // The union of 3 lets the body through, so it is the check on each child that leaves one hit.
    Collision().CastRay(RaycastInput{float3(4, 0, 5), float3(-4, 0, 5), Layer(0xFFFFFFFF, 1)}, hits);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].ColliderKey, ColliderKey::Child(0));

    // Distances merge per entity: the nearer child stands for the body.
    std::vector<DistanceHit> near;
    // The right box ends at x = 2.5, 0.5 from the point, and the left one at x = -1.5, 4.5 away.
    // Both are within 10, yet one hit comes back.
    ASSERT_TRUE(Collision().CalculateDistance(PointDistanceInput{float3(3.0f, 0, 5), 10.0f}, near));
    ASSERT_EQ(near.size(), 1u);
    EXPECT_EQ(near[0].ColliderKey, ColliderKey::Child(1));
    EXPECT_NEAR(near[0].Distance, 0.5f, 1e-3f);
}

// Distances are measured to the surface: positive outside, negative inside by the depth to the
// nearest face.
TEST_F(QueryTest, PointDistanceIsSignedAndIncludesTriggers) {
    const Entity box = AddBody(Box(float3(2.0f)), float3(0, 0, 0));
    const Entity ball = AddBody(Sphere(1.0f), float3(5, 0, 0), false);
    const Entity zone = AddBody(Box(float3(2.0f), {}, Response(CollisionResponsePolicy::RaiseTriggerEvents)), float3(0, 0, 6));
    const float3 hull[] = {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}, {0, 1, 0}};
    const Entity pyramid = AddBody(Collider::CreateConvexHull(hull), float3(-6, 0, 0));
    Step();
    struct Case {
        const char* label;
        float3 point;
        Entity entity;
        float distance;
    };
    // At the corner the nearest point is on the edge at (1, 1), one unit off in x and in y, hence
    // the root of 2. Inside the hull the base at y = -1 is 0.5 below the point and the sloping
    // sides are about 0.67 away, so the base decides.
    const Case cases[] = {
        {"outside the box face", float3(0, 2.5f, 0), box, 1.5f},
        {"outside the box corner", float3(2, 2, 0), box, std::sqrt(2.0f)},
        {"inside the box", float3(0, 0.5f, 0), box, -0.5f},
        {"outside the sphere", float3(5, 3, 0), ball, 2.0f},
        {"inside the sphere", float3(5.5f, 0, 0), ball, -0.5f},
        {"above the hull's apex", float3(-6, 2, 0), pyramid, 1.0f},
        {"inside the hull", float3(-6, -0.5f, 0), pyramid, -0.5f},
        {"next to the trigger", float3(0, 0, 8), zone, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<DistanceHit> hits;
        // The limit of 2.5 is above the largest distance in the table, 2.0, and the nearest body
        // must come first in the list.
        ASSERT_TRUE(Collision().CalculateDistance(PointDistanceInput{c.point, 2.5f}, hits));
        EXPECT_EQ(hits.front().Entity, c.entity);
        EXPECT_NEAR(hits.front().Distance, c.distance, 0.01f);
    }
    std::vector<DistanceHit> hits;
    // The point is midway between the box's face at x = 1 and the ball's surface at x = 4, which
    // makes a tie within the radius of 2.
    ASSERT_TRUE(Collision().OverlapSphere(float3(2.5f, 0, 0), 2.0f, hits));
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_NEAR(hits[0].Distance, 1.5f, 0.01f);  // box and ball are 1.5 away
    EXPECT_NEAR(hits[1].Distance, 1.5f, 0.01f);
    EXPECT_EQ(hits[0].Entity, box);  // equal distances: body order
    hits.clear();
    // The trigger's face is 1 away from this point and nothing else is within 2, so ignoring
    // triggers leaves an empty result.
    EXPECT_FALSE(Collision().OverlapSphere(float3(0, 0, 8), 2.0f, hits, CollisionFilter::Default(), QueryInteraction::IgnoreTriggers));
}

// Queries from several threads at once see the same answers as one thread.
TEST_F(QueryTest, ParallelQueriesMatchSerialOnes) {
    // Eight columns and five rows, 3 units apart, cover x = 0 to 21 and z = 0 to 12, with the two
    // kinds of body taking turns.
    for (int i = 0; i < 40; ++i) AddBody(Capsule(0.4f, 1.8f), float3(float(i % 8) * 3.0f, 0, float(i / 8) * 3.0f), i % 2 == 0);
    AddBody(Box(float3(100, 1, 100)), float3(0, -0.5f, 0));
    Step();
    // Flattens the results of a ray, a sphere cast and a point query into one list that depends
    // only on the seed, so two runs can be compared number by number.
    auto run = [this](int seed) {
        std::vector<float> out;
        for (int i = 0; i < 200; ++i) {
            // 7 and 25 share no factor, so 25 steps in a row visit each whole x from 0 to 24 once;
            // the seed shifts where the sequence begins.
            const float x = float((i * 7 + seed) % 25);
            std::vector<RaycastHit> hits;
            Collision().CastRay(RaycastInput{float3(x, 1, -5), float3(x, 1, 20)}, hits);
            for (const auto& h : hits) out.push_back(h.Fraction);
            ClosestHitCollector c;
            Collision().SphereCast(float3(x, 5, float(i % 12)), 0.3f, float3(0, -1, 0), 10.0f, c);
            // A miss is written as -1, which no hit fraction can be, so a hit turning into a miss
            // shows up in the comparison.
            out.push_back(c.NumHits ? c.ClosestHit.Fraction : -1.0f);
            std::vector<DistanceHit> d;
            Collision().CalculateDistance(PointDistanceInput{float3(x, 1, float(i % 12)), 2.0f}, d);
            for (const auto& h : d) out.push_back(h.Distance);
        }
        return out;
    };
    // The result vector has its six elements before any thread starts, so it is not resized while
    // they run and each thread writes to an element of its own.
    std::vector<std::vector<float>> expected, got(6);
    for (int t = 0; t < 6; ++t) expected.push_back(run(t));
    std::vector<std::thread> threads;
    // The index is captured by value because the loop goes on changing it while the threads run; a
    // reference would send results to the wrong element.
    for (int t = 0; t < 6; ++t) threads.emplace_back([&, t] { got[size_t(t)] = run(t); });
    // Joined before the results are read, and before the vector is destroyed, since destroying a
    // joinable thread ends the program.
    for (auto& t : threads) t.join();
    // Compared without a tolerance: the answers must be equal, not merely close.
    EXPECT_EQ(got, expected);
}

// Each factory must return null for bad geometry and fill the error with the argument at fault and
// a message. The lambdas give factories with different parameters one signature for the table.
TEST(ColliderTest, RefusesBadGeometryNamingTheField) {
    // Four points in one plane enclose no volume, so they make no hull; the same points serve as
    // good vertices for the mesh with a bad index.
    const float3 flat[] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}};
    const float3 line[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    const int32_t degenerate[] = {0, 1, 2};
    // With four vertices the valid indices are 0 to 3. The 7 is at position 2 of the index list,
    // which is the number the field name carries.
    const int32_t outOfRange[] = {0, 1, 7};
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* label;
        std::function<Collider::Result(Collider::Error*)> make;
        const char* field;
    };
    const Case cases[] = {
        {"infinite box size", [&](Collider::Error* e) { return Collider::CreateBox({float3(0), glm::quat(1, 0, 0, 0), float3(1, inf, 1)}, {}, {}, e); }, "size"},
        {"zero box size", [&](Collider::Error* e) { return Collider::CreateBox({float3(0), glm::quat(1, 0, 0, 0), float3(1, 0, 1)}, {}, {}, e); }, "size"},
        {"negative radius", [&](Collider::Error* e) { return Collider::CreateSphere({float3(0), -1.0f}, {}, {}, e); }, "radius"},
        {"flat hull", [&](Collider::Error* e) { return Collider::CreateConvexHull(flat, {}, {}, e); }, "points"},
        {"zero-area mesh", [&](Collider::Error* e) { return Collider::CreateMesh(line, degenerate, {}, {}, e); }, "triangles"},
        {"index past the vertices", [&](Collider::Error* e) { return Collider::CreateMesh(flat, outOfRange, {}, {}, e); }, "triangles[2]"},
        {"terrain of zero scale", [&](Collider::Error* e) {
             return Collider::CreateTerrain(TerrainGeometry{2, 2, float3(1, 0, 1), {0, 0, 0, 0}, TerrainCollisionMethod::Triangles}, {}, {}, e);
         }, "scale"},
        {"compound with a mesh", [&](Collider::Error* e) {
             // These points are not in line, so the same three indices make a valid triangle here
             // and the refusal is about a mesh being a child, reported by its position in the
             // list.
             const float3 tri[] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
             return Collider::CreateCompound({{Collider::CreateMesh(tri, degenerate), {}}}, e);
         }, "children[0]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Collider::Error error;
        EXPECT_EQ(c.make(&error), nullptr);
        EXPECT_EQ(error.Field, c.field);
        EXPECT_FALSE(error.Message.empty());
    }
}

// Both rays are chosen so that the unscaled shape would fail the test: the quad reaches x = 1
// unscaled and 3 when scaled by 3, and the ray is at 2.5; the ball's top is at y = 0.5 unscaled
// and at 1 when scaled by 2.
TEST_F(QueryTest, ScaledBodiesAreQueriedAtTheirScale) {
    const float3 quad[] = {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}};
    const int32_t tris[] = {0, 1, 2, 0, 2, 3};
    const Entity mesh = AddBody(Collider::CreateMesh(quad, tris), float3(0, 1, 0), true, glm::quat(1, 0, 0, 0), 3.0f);
    const Entity ball = AddBody(Sphere(0.5f), float3(10, 0, 0), false, glm::quat(1, 0, 0, 0), 2.0f);
    Step();
    RaycastHit hit;
    ASSERT_TRUE(Collision().CastRay(RaycastInput{float3(2.5f, 5, 0), float3(2.5f, -5, 0)}, hit));
    EXPECT_EQ(hit.Entity, mesh);
    ASSERT_TRUE(Collision().CastRay(RaycastInput{float3(10, 5, 0), float3(10, -5, 0)}, hit));
    EXPECT_EQ(hit.Entity, ball);
    EXPECT_NEAR(hit.Position.y, 1.0f, 0.01f);
}

}  // namespace
}  // namespace bm::testing

namespace bm::testing {
namespace {

// A march along the segment from `a` to `b` through a signed distance (0 or less: inside): the
// least distance met, and where it first goes in (the first step inside, then the step halved
// down to well under a millimetre); `enters` is false when it never does or starts inside.
struct March {
    // Infinity, so that the first sample always replaces it.
    float closest = std::numeric_limits<float>::infinity();
    bool enters = false;
    // Meaningful only when `enters` is true; otherwise it stays 0.
    float entry = 0.0f;  // fraction of the segment
};

template <typename Surface>
March MarchInto(const Surface& surface, const float3& a, const float3& b) {
    constexpr int kSteps = 2000;
    March march;
    int firstInside = -1;
    // Includes both ends of the segment, and does not stop at the first sample inside, because
    // `closest` has to cover the whole segment for the callers' grazing check.
    for (int k = 0; k <= kSteps; ++k) {
        const float d = surface(glm::mix(a, b, float(k) / kSteps));
        march.closest = std::min(march.closest, d);
        if (d <= 0.0f && firstInside < 0) firstInside = k;
    }
    // -1 means no sample was inside and 0 that the start already was; neither counts as entering.
    march.enters = firstInside > 0;
    if (!march.enters) return march;
    // The entry lies between the last sample outside and the first one inside, and the halving
    // keeps it so: lo stays outside and hi inside.
    float lo = float(firstInside - 1) / kSteps, hi = float(firstInside) / kSteps;
    // The conditional picks which end to overwrite with the midpoint: hi when the midpoint is
    // inside, lo when it is not. Starting from 1/2000 of the segment, 24 halvings leave only float
    // rounding.
    for (int k = 0; k < 24; ++k) (surface(glm::mix(a, b, 0.5f * (lo + hi))) <= 0.0f ? hi : lo) = 0.5f * (lo + hi);
    march.entry = hi;
    return march;
}

// Capsules and spheres are met in closed form by rays and swept spheres. Each ray must meet the
// shape where it first enters it, and each sphere where it first touches it, found by marching
// along the segment, and face the way the surface does there; and each must hit or miss as
// Bullet's own convex ray test or cast on the same shapes and pose does (which lands up to a few
// centimetres short of the contact), bar a sphere that starts in the shape. Segments that only
// graze the surface may land either way.
TEST_F(QueryTest, RoundShapesMeetRaysAndSpheresWhereTheyFirstTouchThem) {
    struct Shape {
        const char* label;
        Collider::Result collider;
        // `half` is half the length of the axis between the cap centres, and 0 for a sphere. The
        // standing capsule is 1.8 tall with radius 0.4, so it is 0.9 - 0.4 = 0.5.
        float half, radius;   // the round shape about its own Y axis
        BodyTransform local;  // that shape in the body's frame
        float3 at;
        glm::quat rotation;
    };
    std::vector<Shape> shapes;
    shapes.push_back({"standing capsule", Capsule(0.4f, 1.8f), 0.5f, 0.4f, BodyTransform{glm::quat(1, 0, 0, 0), float3(0, 0.9f, 0)},
                      float3(0, 0, 0), glm::quat(1, 0, 0, 0)});
    const float3 v0(-0.5f, 0.2f, 0.1f), v1(0.6f, 1.1f, -0.3f);
    // The rotation takes the Y axis onto the line from v0 to v1. Any spin about that line is left
    // open, which does no harm as the shape is round about it.
    shapes.push_back({"tilted capsule on a turned body", Collider::CreateCapsule(CapsuleGeometry{v0, v1, 0.3f}, {}, {}),
                      0.5f * glm::length(v1 - v0), 0.3f,
                      BodyTransform{glm::rotation(float3(0, 1, 0), glm::normalize(v1 - v0)), (v0 + v1) * 0.5f}, float3(20, 1, 0),
                      glm::angleAxis(0.7f, glm::normalize(float3(1, 2, 3)))});
    shapes.push_back({"offset sphere", Collider::CreateSphere(SphereGeometry{float3(0.2f, 0.5f, 0), 0.7f}, {}, {}), 0.0f, 0.7f,
                      BodyTransform{glm::quat(1, 0, 0, 0), float3(0.2f, 0.5f, 0)}, float3(40, 0, 0), glm::quat(1, 0, 0, 0)});
    std::vector<Entity> entities;
    // The collider is moved out of the table; the loop below uses only the other fields.
    for (Shape& shape : shapes) entities.push_back(AddBody(std::move(shape.collider), shape.at, false, shape.rotation));
    Step();

    // A fixed seed, so a segment number in a failure message can be found again on the next run.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> spread(-2.5f, 2.5f);
    for (size_t s = 0; s < shapes.size(); ++s) {
        const Shape& shape = shapes[s];
        SCOPED_TRACE(shape.label);
        // Takes the shape's frame to the body's and then to the world, so its inverse brings world
        // points to where the shape stands upright about the origin.
        const BodyTransform frame = BodyTransform{shape.rotation, shape.at} * shape.local;
        // Signed distance from the surface, in the shape's frame.
        const auto surface = [&](const float3& p) { return glm::length(p - float3(0, std::clamp(p.y, -shape.half, shape.half), 0)) - shape.radius; };
        std::unique_ptr<btConvexShape> bullet;
        if (shape.half > 0.0f) {
            // Bullet's capsule takes the height between the cap centres, without the caps, which
            // is why twice `half` is passed and not the full height.
            bullet = std::make_unique<btCapsuleShape>(shape.radius, 2.0f * shape.half);
        } else {
            bullet = std::make_unique<btSphereShape>(shape.radius);
        }
        btCollisionObject object;
        object.setCollisionShape(bullet.get());
        // btQuaternion takes w last, while the glm::quat constructor takes it first.
        object.setWorldTransform(btTransform(btQuaternion(frame.Rotation.x, frame.Rotation.y, frame.Rotation.z, frame.Rotation.w),
                                             btVector3(frame.Position.x, frame.Position.y, frame.Position.z)));
        const float3 centre = shape.at + float3(0, 0.8f, 0);
        int hits = 0, compared = 0;
        for (int i = 0; i < 6000; ++i) {
            // Even segments are rays, odd ones sweep a sphere of this radius.
            const float swept = i % 2 == 0 ? 0.0f : 0.25f;
            // Mostly through the shape's neighbourhood; some start inside it or stop short of it.
            const float3 start = centre + float3(spread(random), spread(random), spread(random)) * (i % 5 == 0 ? 0.2f : 1.6f);
            const float3 end = centre + float3(spread(random), spread(random), spread(random)) * (i % 7 == 0 ? 0.3f : 1.0f);
            // A rigid transform keeps lengths, so a fraction found in the shape's frame can be
            // compared directly with one from the world query.
            const float3 a = frame.InverseTransformPoint(start), b = frame.InverseTransformPoint(end);
            // Sweeping a sphere against a round shape is the same as moving a point against that
            // shape grown by the sphere's radius: 0.4 and 0.25 act as a capsule of radius 0.65.
            const March march = MarchInto([&](const float3& p) { return surface(p) - swept; }, a, b);
            // Grazing, or starting or ending on the surface.
            if (std::abs(march.closest) < 3e-2f || std::abs(surface(a) - swept) < 3e-2f || std::abs(surface(b) - swept) < 3e-2f) continue;
            ++compared;
            const bool startsInside = surface(a) - swept <= 0.0f;
            // False for a segment that starts inside, so a ray from within the shape is expected
            // to meet nothing.
            const bool enters = march.enters;

            const btVector3 from(start.x, start.y, start.z), to(end.x, end.y, end.z);
            bool bulletHits = false;
            bool gotHit = false;
            float gotFraction = 0.0f;
            float3 gotNormal(0.0f), gotPosition(0.0f);
            if (swept == 0.0f) {
                btCollisionWorld::ClosestRayResultCallback expected(from, to);
                btCollisionWorld::rayTestSingle(btTransform(btQuaternion::getIdentity(), from), btTransform(btQuaternion::getIdentity(), to),
                                                &object, bullet.get(), object.getWorldTransform(), expected);
                bulletHits = expected.hasHit();
                std::vector<RaycastHit> got;
                Collision().CastRay(RaycastInput{start, end}, got);
                // The query covers the whole world, while Bullet is asked about one object, so
                // hits on other bodies are taken out before comparing. The order is kept, so the
                // front is still the closest.
                std::erase_if(got, [&](const RaycastHit& h) { return h.Entity != entities[s]; });
                if ((gotHit = !got.empty())) {
                    gotFraction = got.front().Fraction;
                    gotNormal = got.front().SurfaceNormal;
                    gotPosition = got.front().Position;
                }
            } else {
                btSphereShape ball(swept);
                btCollisionWorld::ClosestConvexResultCallback expected(from, to);
                btCollisionWorld::objectQuerySingle(&ball, btTransform(btQuaternion::getIdentity(), from),
                                                    btTransform(btQuaternion::getIdentity(), to), &object, bullet.get(),
                                                    object.getWorldTransform(), expected, 0.0f);
                bulletHits = expected.hasHit();
                ClosestHitCollector got;
                const float length = glm::length(end - start);
                // The direction is made unit length and the length passed apart, so the fraction
                // refers to the same start and end as the march.
                Collision().SphereCast(start, swept, (end - start) / length, length, got);
                if ((gotHit = got.NumHits > 0 && got.ClosestHit.Entity == entities[s])) {
                    gotFraction = got.ClosestHit.Fraction;
                    gotNormal = got.ClosestHit.SurfaceNormal;
                    gotPosition = got.ClosestHit.Position;
                }
            }
            ASSERT_EQ(gotHit, enters) << "segment " << i;
            // A sphere that starts in the shape is not met, as casts promise; Bullet's cast meets
            // it only some of the time.
            if (!(startsInside && swept > 0.0f)) {
                ASSERT_EQ(bulletHits, enters) << "segment " << i;
            }
            if (!enters) continue;
            ++hits;
            const float hi = march.entry;
            const float length = glm::length(end - start);
            // Multiplied by the length, the check is a distance of 1 mm whatever the segment's
            // length.
            EXPECT_NEAR(gotFraction * length, hi * length, 1e-3f) << "segment " << i;
            const float3 p = glm::mix(a, b, hi);
            // The nearest point on the axis is found by clamping y; the direction from it to the
            // entry point is the surface normal on the side and on the caps alike.
            const float3 outward = glm::normalize(p - float3(0, std::clamp(p.y, -shape.half, shape.half), 0));
            // A cosine of 0.999 allows about 2.5 degrees.
            EXPECT_GT(glm::dot(gotNormal, frame.TransformDirection(outward)), 0.999f) << "segment " << i;
            // A ray's hit where it enters; a sphere's where it touches the shape.
            EXPECT_LT(glm::distance(gotPosition, frame.TransformPoint(p - outward * swept)), 2e-3f) << "segment " << i;
        }
        // These floors keep the test from passing on nothing: of 6000 segments per shape more than
        // 5000 must survive the grazing check, and more than 400 must hit.
        EXPECT_GT(hits, 400);
        EXPECT_GT(compared, 5000);
    }
}

// Each ray meets a box where it first enters it, found by marching along the ray, and faces the
// way the face it enters does; rays that pass the box meet nothing. Rays that only graze the box,
// or start or end on it, may land either way. (Bullet's convex ray test, used before, stops up to
// a centimetre short and meets some rays that pass several centimetres clear of the box.)
TEST_F(QueryTest, RaysMeetBoxesWhereTheyFirstEnterThem) {
    struct Shape {
        const char* label;
        Collider::Result collider;
        float3 at;
        glm::quat rotation;
    };
    std::vector<Shape> shapes;
    shapes.push_back({"box", Collider::CreateBox(BoxGeometry{float3(0.0f), glm::quat(1, 0, 0, 0), float3(2.0f, 1.0f, 3.0f)}, {}, {}),
                      float3(0.0f), glm::quat(1, 0, 0, 0)});
    shapes.push_back({"turned offset box on a turned body",
                      Collider::CreateBox(BoxGeometry{float3(0.3f, 0.5f, 0.0f), glm::angleAxis(0.4f, glm::normalize(float3(1, 1, 0))),
                                                      float3(1.2f, 0.6f, 0.9f)},
                                          {}, {}),
                      float3(20.0f, 1.0f, 0.0f), glm::angleAxis(0.7f, glm::normalize(float3(1, 2, 3)))});
    shapes.push_back({"thin plate", Collider::CreateBox(BoxGeometry{float3(0.0f), glm::quat(1, 0, 0, 0), float3(3.0f, 0.04f, 2.0f)}, {}, {}),
                      float3(40.0f, 0.0f, 0.0f), glm::quat(1, 0, 0, 0)});
    std::vector<Entity> entities;
    for (Shape& shape : shapes) entities.push_back(AddBody(std::move(shape.collider), shape.at, true, shape.rotation));
    Step();

    std::mt19937 random(23);
    std::uniform_real_distribution<float> spread(-2.5f, 2.5f);
    for (size_t s = 0; s < shapes.size(); ++s) {
        SCOPED_TRACE(shapes[s].label);
        const RigidBody* body = nullptr;
        for (int b = 0; b < Collision().NumBodies(); ++b) {
            // Bodies are looked up by entity, so the test does not rely on the world keeping the
            // order in which they were added.
            if (Collision().GetBody(b) && Collision().GetBody(b)->Entity == entities[s]) body = Collision().GetBody(b);
        }
        ASSERT_NE(body, nullptr);
        // Makes sure the primitive is a Bullet box before the static_cast below, which does no
        // check of its own.
        ASSERT_EQ(body->Shape->Primitive->getShapeType(), BOX_SHAPE_PROXYTYPE);
        const auto* box = static_cast<const btBoxShape*>(body->Shape->Primitive);
        // Bullet keeps a box's extents reduced by its margin; this call adds it back, giving the
        // faces as the box was specified.
        const float3 half = physics_detail::FromBt(box->getHalfExtentsWithMargin());
        const BodyTransform frame = body->WorldFromBody * body->Shape->PrimitiveOffset;
        // Signed distance from the surface, in the box's frame (0 or less: inside).
        const auto surface = [&](const float3& p) {
            // How far the point lies beyond the face on each axis, negative when it is within. For
            // half extents (1, 0.5, 1.5) the point (2, 0.2, 0) gives (1, -0.3, -1.5).
            const float3 over = glm::abs(p) - half;
            // Outside, only the positive parts count, which gives 1 for that point. Inside, the
            // first term is 0 and the largest of the negative values is the depth to the nearest
            // face: (0.8, 0, 0) gives -0.2.
            return glm::length(glm::max(over, 0.0f)) + std::min(std::max({over.x, over.y, over.z}), 0.0f);
        };
        const float3 centre = frame.Position;
        int hits = 0, compared = 0;
        for (int i = 0; i < 4000; ++i) {
            // Mostly through the box's neighbourhood; some start inside it or stop short of it.
            const float3 start = centre + float3(spread(random), spread(random), spread(random)) * (i % 5 == 0 ? 0.2f : 1.6f);
            const float3 end = centre + float3(spread(random), spread(random), spread(random)) * (i % 7 == 0 ? 0.3f : 1.0f);
            const float3 a = frame.InverseTransformPoint(start), b = frame.InverseTransformPoint(end);
            const March march = MarchInto(surface, a, b);
            // Segments are at most about 11.3 long, so samples are at most 5.7 mm apart. A ray
            // that clips a corner between two samples has one of them within 2.9 mm of the box,
            // which falls under this limit and is skipped instead of being taken for a miss.
            if (std::abs(march.closest) < 3e-3f || std::abs(surface(a)) < 3e-3f || std::abs(surface(b)) < 3e-3f) continue;
            ++compared;
            const bool enters = march.enters;

            std::vector<RaycastHit> got;
            Collision().CastRay(RaycastInput{start, end}, got);
            std::erase_if(got, [&](const RaycastHit& h) { return h.Entity != entities[s]; });
            ASSERT_EQ(!got.empty(), enters) << "ray " << i;
            if (!enters) continue;
            ++hits;
            const float hi = march.entry;
            const float length = glm::length(end - start);
            EXPECT_NEAR(got.front().Fraction * length, hi * length, 1e-3f) << "ray " << i;
            // The face it enters: the one the entry point lies on, the others' planes beyond it.
            const float3 p = glm::mix(a, b, hi);
            const float3 over = glm::abs(p) - half;
            // At the entry point one value is about 0 and the others are below it, so the largest
            // names the face. On a tie x goes before y and y before z.
            const int face = over.x >= over.y && over.x >= over.z ? 0 : over.y >= over.z ? 1 : 2;
            float3 outward(0.0f);
            // The sign of the coordinate tells which of the two opposite faces it is: p.y of -0.5
            // on a half extent of 0.5 gives (0, -1, 0).
            outward[face] = p[face] > 0.0f ? 1.0f : -1.0f;
            EXPECT_GT(glm::dot(got.front().SurfaceNormal, frame.TransformDirection(outward)), 0.999f) << "ray " << i;
            EXPECT_LT(glm::distance(got.front().Position, frame.TransformPoint(p)), 2e-3f) << "ray " << i;
        }
        EXPECT_GT(hits, 400);
        EXPECT_GT(compared, 3000);
    }
}

}  // namespace
}  // namespace bm::testing
