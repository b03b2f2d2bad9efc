// Queries that stop early against the plain ones on a cluttered random scene (terrain, rotated
// boxes, spheres, hulls, a compound, a crowd of moving capsules), live and rewound.
#include "PhysicsFixture.h"

#include "engine/physics/BulletConvert.h"
#include "engine/physics/PhysicsWorldHistory.h"

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btConvexShape.h>

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <functional>
#include <limits>
#include <random>
#include <tuple>

namespace bm::testing {
namespace {

class ClutterTest : public PhysicsFixture {
protected:
    void SetUp() override {
        std::uniform_real_distribution<float> across(-30.0f, 30.0f), unit(0.0f, 1.0f), turn(0.0f, 6.2831853f);
        TerrainGeometry terrain;
        terrain.SizeX = terrain.SizeZ = 9;
        terrain.Scale = float3(8.0f, 4.0f, 8.0f);
        for (int i = 0; i < 81; ++i) terrain.Heights.push_back(unit(random));
        bodies.push_back(AddBody(Collider::CreateTerrain(terrain), float3(-32, -2, -32)));
        const float3 hull[] = {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}, {0, 1.5f, 0}};
        for (int i = 0; i < 30; ++i) {
            const float3 at(across(random), unit(random) * 3.0f, across(random));
            const glm::quat rotation = glm::angleAxis(turn(random), glm::normalize(float3(unit(random), 1.0f, unit(random))));
            Collider::Result shape = i % 3 == 0   ? Sphere(0.3f + unit(random))
                                     : i % 3 == 1 ? Box(float3(0.5f) + float3(unit(random), unit(random), unit(random)) * 4.0f)
                                                  : Collider::CreateConvexHull(hull);
            bodies.push_back(AddBody(shape, at, true, rotation));
        }
        auto compound = Collider::CreateCompound({{Box(float3(1.0f)), {glm::quat(1, 0, 0, 0), float3(-2, 0, 0)}},
                                                  {Sphere(0.7f), {glm::quat(1, 0, 0, 0), float3(2, 0, 0)}}});
        bodies.push_back(AddBody(compound, float3(3, 1, 3)));
        for (int i = 0; i < 60; ++i) crowd.push_back(AddBody(Capsule(0.4f, 1.8f), float3(across(random), 0.0f, across(random)), false));
        Step();
        history.Record(NetworkTick(1), physics);
        // The crowd moves on: the rewound world differs from the live one.
        for (const Entity e : crowd) Move(e, world.GetComponent<LocalTransform>(e).Position + float3(1.5f, 0.0f, -1.0f));
        Step();
        bodies.insert(bodies.end(), crowd.begin(), crowd.end());
    }

    float3 RandomPoint() {
        std::uniform_real_distribution<float> across(-35.0f, 35.0f), height(-1.0f, 5.0f);
        return float3(across(random), height(random), across(random));
    }
    const CollisionWorld& Rewound() const { return history.GetCollisionWorldFromTick(NetworkTick(1), 0, Collision()); }

    std::mt19937 random{17};
    std::vector<Entity> bodies;
    std::vector<Entity> crowd;
    PhysicsWorldHistory history;
};

bool SameHit(const RaycastHit& a, const RaycastHit& b) {
    return a.Entity == b.Entity && a.Fraction == b.Fraction && a.RigidBodyIndex == b.RigidBodyIndex && a.ColliderKey == b.ColliderKey &&
           a.Position == b.Position && a.SurfaceNormal == b.SurfaceNormal;
}

// Every hit up to the slack past the nearest, exactly as the full list has them less the ignored
// body's, and nothing beyond (a rounding hair either side of the cut is let be).
TEST_F(ClutterTest, NearestRayIsTheStartOfTheFullList) {
    const float slacks[] = {0.0f, 0.05f, 2.0f};
    int cutShort = 0, ignoredFirst = 0;
    for (const CollisionWorld* view : {&Collision(), &Rewound()}) {
        for (int i = 0; i < 400; ++i) {
            SCOPED_TRACE(i);
            const float3 from = RandomPoint();
            float3 to = RandomPoint();
            if (i % 4 == 0) to = from + glm::normalize(to - from) * 100.0f;  // as long as an aim ray
            const RaycastInput input{from, to};
            std::vector<RaycastHit> all;
            view->CastRay(input, all);
            // Ignore the body the ray meets first now and then, as a camera ray passes its own character.
            const Entity ignored = i % 3 == 0 && !all.empty() ? all.front().Entity : bodies[size_t(i) % bodies.size()];
            ignoredFirst += !all.empty() && all.front().Entity == ignored ? 1 : 0;
            std::erase_if(all, [&](const RaycastHit& h) { return h.Entity == ignored; });
            const float slack = slacks[i % 3];
            const float length = glm::length(to - from);
            std::vector<RaycastHit> nearest;
            view->CastRayNearest(input, ignored, slack, nearest);

            ASSERT_LE(nearest.size(), all.size());
            for (size_t k = 0; k < nearest.size(); ++k) ASSERT_TRUE(SameHit(nearest[k], all[k])) << "hit " << k;
            if (all.empty()) {
                EXPECT_TRUE(nearest.empty());
                continue;
            }
            const float cut = all.front().Fraction * length + slack;
            for (size_t k = nearest.size(); k < all.size(); ++k) EXPECT_GT(all[k].Fraction * length, cut - 1e-3f) << "left out " << k;
            for (const RaycastHit& h : nearest) EXPECT_LE(h.Fraction * length, cut + 1e-3f);
            cutShort += nearest.size() < all.size() ? 1 : 0;
            // Bounded, the list is exactly the part of it that lies within the bound.
            const float within = all.front().Fraction * length * (i % 2 == 0 ? 0.999f : 1.5f);
            std::vector<RaycastHit> bounded;
            view->CastRayNearest(input, ignored, slack, within, bounded);
            std::erase_if(nearest, [&](const RaycastHit& h) { return h.Fraction * length > within; });
            ASSERT_EQ(bounded.size(), nearest.size());
            for (size_t k = 0; k < bounded.size(); ++k) ASSERT_TRUE(SameHit(bounded[k], nearest[k])) << "bounded hit " << k;
        }
    }
    EXPECT_GT(cutShort, 100) << "the scene should give long rays something to stop at";
    EXPECT_GT(ignoredFirst, 50);
}

// The box pre-test never says no for a body a ray meets: asked for each body of the full list in
// turn it says yes, and asked for a body the ray passes far from (or for none) it says no.
TEST_F(ClutterTest, RayCrossesTheBoxOfEveryBodyItMeets) {
    int met = 0, passedBy = 0;
    for (const CollisionWorld* view : {&Collision(), &Rewound()}) {
        for (int i = 0; i < 300; ++i) {
            SCOPED_TRACE(i);
            const float3 from = RandomPoint();
            float3 to = RandomPoint();
            if (i % 4 == 0) to = from + glm::normalize(to - from) * 100.0f;
            const RaycastInput input{from, to};
            std::vector<RaycastHit> all;
            view->CastRay(input, all);
            for (const RaycastHit& hit : all) {
                EXPECT_TRUE(view->RayCrossesBoxOf(input, [&](const RigidBody& body) { return body.Entity == hit.Entity; }));
                ++met;
            }
            EXPECT_FALSE(view->RayCrossesBoxOf(input, [](const RigidBody&) { return false; }));
            // A body whose nearest point to the segment lies farther than its own size cannot have its box crossed.
            for (const Entity e : crowd) {
                const float3 at = world.GetComponent<LocalToWorld>(e).Position();
                const float3 d = to - from;
                const float t = std::clamp(glm::dot(at - from, d) / glm::dot(d, d), 0.0f, 1.0f);
                if (glm::distance(from + d * t, at) < 8.0f) continue;
                EXPECT_FALSE(view->RayCrossesBoxOf(input, [&](const RigidBody& body) { return body.Entity == e; }));
                ++passedBy;
            }
        }
    }
    EXPECT_GT(met, 200);
    EXPECT_GT(passedBy, 1000);
}

bool SameDistance(const DistanceHit& a, const DistanceHit& b) {
    return a.Entity == b.Entity && a.Distance == b.Distance && a.RigidBodyIndex == b.RigidBodyIndex && a.ColliderKey == b.ColliderKey &&
           a.Position == b.Position && a.SurfaceNormal == b.SurfaceNormal;
}

// Several points from one walk of the trees give each point exactly what asking for it alone
// gives: a capsule's three samples among the clutter, some with an ignored body, a bad input among them.
TEST_F(ClutterTest, DistancesForSeveralPointsMatchOneAtATime) {
    std::uniform_real_distribution<float> reach(0.2f, 1.5f);
    int met = 0;
    for (const CollisionWorld* view : {&Collision(), &Rewound()}) {
        for (int i = 0; i < 300; ++i) {
            SCOPED_TRACE(i);
            const float3 feet = RandomPoint();
            const float radius = reach(random);
            PointDistanceInput inputs[4];
            for (int k = 0; k < 3; ++k) {
                inputs[k] = PointDistanceInput{feet + float3(0, float(k) * 0.6f, 0), radius, CollisionFilter::Default(),
                                               i % 2 == 0 ? QueryInteraction::IgnoreTriggers : QueryInteraction::Default,
                                               i % 3 == 0 ? bodies[size_t(i) % bodies.size()] : Entity::Null};
            }
            inputs[3] = PointDistanceInput{float3(std::numeric_limits<float>::quiet_NaN()), radius};
            std::vector<DistanceHit> together[4];
            view->CalculateDistances(inputs, together);
            for (int k = 0; k < 4; ++k) {
                std::vector<DistanceHit> alone;
                view->CalculateDistance(inputs[k], alone);
                ASSERT_EQ(together[k].size(), alone.size()) << "point " << k;
                for (size_t h = 0; h < alone.size(); ++h) EXPECT_TRUE(SameDistance(together[k][h], alone[h])) << "point " << k;
                met += alone.empty() ? 0 : 1;
            }
        }
    }
    EXPECT_GT(met, 300);
}

// Bullet's own sweep against a body: its closest hit, the first of equals.
struct BulletClosest : btCollisionWorld::ConvexResultCallback {
    bool found = false;
    float fraction = 0.0f;
    float3 position{0.0f}, normal{0.0f};
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool) override {
        if (!found || r.m_hitFraction < fraction) {
            found = true;
            fraction = float(r.m_hitFraction);
            position = physics_detail::FromBt(r.m_hitPointLocal);
            normal = physics_detail::FromBt(r.m_hitNormalLocal);
        }
        m_closestHitFraction = std::min(m_closestHitFraction, r.m_hitFraction);
        return m_closestHitFraction;
    }
};

// Our sweep of `input` against one body gives Bullet's own: the same hit or none, as far along.
// Both stop within a millimetre of the contact; ours finds round shapes' distances in closed form
// where Bullet iterates, so the two agree to a rounding hair rather than bit for bit. Where the
// shapes first touch along a line or at two places at once (upright capsules side by side, two
// triangles), either may report another point of the contact: the point must lie on the swept
// shape where it stopped and the normal face from there to its core, and the normals match
// Bullet's where the points agree. True for a hit.
bool MatchesBulletsOwnSweep(const RigidBody& body, const ColliderCastInput& input) {
    AllHitsCollector ours;
    CastColliderAgainstBody(body, input, ours);
    const ColliderShape& shape = *input.Shape->Shape();
    const auto* swept = static_cast<const btConvexShape*>(shape.Primitive);
    btCollisionObject object;
    object.setCollisionShape(body.Shape->Root);
    object.setWorldTransform(physics_detail::ToBt(body.WorldFromBody));
    BulletClosest theirs;
    btCollisionWorld::objectQuerySingle(swept, physics_detail::ToBt(BodyTransform{input.Orientation, input.Start} * shape.PrimitiveOffset),
                                        physics_detail::ToBt(BodyTransform{input.Orientation, input.End} * shape.PrimitiveOffset), &object,
                                        body.Shape->Root, object.getWorldTransform(), theirs, 0.0f);
    EXPECT_EQ(ours.Hits.size(), theirs.found ? 1u : 0u);
    if (!theirs.found || ours.Hits.empty()) return false;
    const ColliderCastHit& hit = ours.Hits[0];
    float3 normal = math::normalizesafe(theirs.normal);
    if (glm::dot(normal, input.End - input.Start) > 0.0f) normal = -normal;
    const float length = glm::distance(input.Start, input.End);
    EXPECT_NEAR(hit.Fraction * length, theirs.fraction * length, 1e-4f);
    // The swept shape's core (a point or a segment along its Y axis) where it stopped.
    const float half = swept->getShapeType() == CAPSULE_SHAPE_PROXYTYPE ? static_cast<const btCapsuleShape*>(swept)->getHalfHeight() : 0.0f;
    const BodyTransform stopped = BodyTransform{input.Orientation, glm::mix(input.Start, input.End, hit.Fraction)} * shape.PrimitiveOffset;
    const float3 top = stopped.TransformPoint(float3(0, half, 0)), bottom = stopped.TransformPoint(float3(0, -half, 0));
    const float along = glm::clamp(glm::dot(hit.Position - bottom, top - bottom) / std::max(glm::dot(top - bottom, top - bottom), 1e-12f), 0.0f, 1.0f);
    const float3 core = glm::mix(bottom, top, along);
    // Within a millimetre of touching, facing the core (a sweep that starts in the body stops
    // where it starts, with its own answer).
    if (hit.Fraction > 0.0f) {
        const float apart = glm::distance(hit.Position, core) - float(swept->getMargin());
        EXPECT_GT(apart, -1e-4f);
        EXPECT_LT(apart, 1.5e-3f);
        EXPECT_GT(glm::dot(hit.SurfaceNormal, glm::normalize(core - hit.Position)), 0.999f);
    }
    if (glm::distance(hit.Position, theirs.position) < 2e-3f) {
        EXPECT_GT(glm::dot(hit.SurfaceNormal, normal), 0.9999f);
    }
    return true;
}

const RigidBody* BodyOf(const CollisionWorld& collision, Entity entity) {
    for (int b = 0; b < collision.NumBodies(); ++b) {
        if (collision.GetBody(b) && collision.GetBody(b)->Entity == entity) return collision.GetBody(b);
    }
    return nullptr;
}

// Capsule and sphere sweeps against terrain, plain and turned, give Bullet's own sweep: down onto
// it as a ground probe does, along and into it, from a little above and from just inside.
TEST_F(ClutterTest, RoundSweepsOnTerrainMatchBulletsOwn) {
    TerrainGeometry steep;
    steep.SizeX = steep.SizeZ = 6;
    steep.Scale = float3(3.0f, 6.0f, 3.0f);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f), turn(0.0f, 6.2831853f), signed1(-1.0f, 1.0f);
    for (int i = 0; i < 36; ++i) steep.Heights.push_back(unit(random));
    const Entity turned = AddBody(Collider::CreateTerrain(steep), float3(40, 0, 0), true, glm::angleAxis(0.7f, glm::normalize(float3(0.2f, 1, 0.1f))));
    Step();
    const auto capsule = Capsule(0.4f, 1.8f);
    const auto sphere = Collider::CreateSphere(SphereGeometry{float3(0.0f), 0.3f}, {}, {});
    int hits = 0;
    for (const Entity terrainEntity : {bodies[0], turned}) {
        const RigidBody* body = BodyOf(Collision(), terrainEntity);
        ASSERT_NE(body, nullptr);
        const float3 centre = terrainEntity == turned ? float3(46, 0, 6) : float3(0.0f);
        for (int i = 0; i < 400; ++i) {
            SCOPED_TRACE(i);
            const float3 over = centre + float3(signed1(random) * 20.0f, 0.0f, signed1(random) * 20.0f);
            RaycastHit ground;
            const bool above = Collision().CastRay(RaycastInput{over + float3(0, 30, 0), over - float3(0, 30, 0)}, ground);
            const float3 start = (above ? ground.Position : over) + float3(0, signed1(random) * 0.3f + 0.05f, 0);
            const float3 direction = i % 2 == 0 ? float3(0, -1, 0) : glm::normalize(float3(signed1(random), signed1(random) * 0.5f, signed1(random)));
            const float length = i % 2 == 0 ? 0.5f : 0.05f + unit(random) * 2.0f;
            ColliderCastInput input;
            // A camera's obstruction probe sweeps a sphere.
            input.Shape = i % 3 == 2 ? sphere.get() : capsule.get();
            input.Start = start;
            input.End = start + direction * length;
            input.Orientation = glm::angleAxis(turn(random), float3(0, 1, 0));
            hits += MatchesBulletsOwnSweep(*body, input) ? 1 : 0;
        }
    }
    EXPECT_GT(hits, 250);
}

// Capsule sweeps against the crowd's capsules and the clutter's spheres and boxes, and sphere
// sweeps against the boxes, give Bullet's own sweep: upright side by side (parallel cores),
// leaning, along a face, past an edge or a corner, from just apart and from inside.
TEST_F(ClutterTest, RoundSweepsAgainstPrimitivesMatchBulletsOwn) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f), turn(0.0f, 6.2831853f), signed1(-1.0f, 1.0f);
    const auto capsule = Capsule(0.4f, 1.8f);
    const auto sphere = Collider::CreateSphere(SphereGeometry{float3(0.0f), 0.3f}, {}, {});
    std::vector<const RigidBody*> round, boxes;
    for (const Entity e : bodies) {
        const RigidBody* body = BodyOf(Collision(), e);
        ASSERT_NE(body, nullptr);
        const ColliderType type = body->Collider->Type();
        if (type == ColliderType::Capsule || type == ColliderType::Sphere) round.push_back(body);
        if (type == ColliderType::Box) boxes.push_back(body);
    }
    ASSERT_GT(round.size(), 60u);
    ASSERT_GE(boxes.size(), 10u);
    int hits = 0, boxHits = 0;
    for (int i = 0; i < 6000; ++i) {
        SCOPED_TRACE(i);
        const bool box = i % 2 == 1;
        const RigidBody& body = box ? *boxes[size_t(i / 2) % boxes.size()] : *round[size_t(i / 2) % round.size()];
        const float3 at = body.WorldFromBody.Position;
        // Boxes reach up to a few metres from their centre.
        const float spread = box ? 3.5f : 2.0f;
        const float3 start = at + float3(signed1(random) * spread, signed1(random) * 1.2f - 0.4f, signed1(random) * spread);
        const float3 toward = glm::normalize(at - start + float3(signed1(random), signed1(random) * 0.5f, signed1(random)) * 0.8f);
        const float length = 0.05f + unit(random) * 3.0f;
        ColliderCastInput input;
        // Spheres against round bodies are met in closed form, checked elsewhere.
        input.Shape = box && i % 6 == 5 ? sphere.get() : capsule.get();
        input.Start = start;
        input.End = start + toward * length;
        // Mostly upright, as characters are; every fourth leans.
        input.Orientation = glm::angleAxis(turn(random), float3(0, 1, 0));
        if (i % 4 == 3) input.Orientation = input.Orientation * glm::angleAxis(0.2f + unit(random), float3(1, 0, 0));
        const bool hit = MatchesBulletsOwnSweep(body, input);
        hits += hit ? 1 : 0;
        boxHits += hit && box ? 1 : 0;
    }
    EXPECT_GT(hits, 1600);
    EXPECT_GT(boxHits, 600);
}

// Takes the first hit its rule allows, remembering every hit it was offered.
class FirstAllowed : public IColliderCastCollector {
public:
    FirstAllowed(std::function<bool(const ColliderCastHit&)> allow, float maxFraction) : allow_(std::move(allow)), max_(maxFraction) {}
    bool AddHit(const ColliderCastHit& hit) override {
        Offered.push_back(hit);
        return allow_(hit);
    }
    float MaxFraction() const override { return max_; }
    bool EarlyOutOnFirstHit() const override { return true; }
    std::vector<ColliderCastHit> Offered;

private:
    std::function<bool(const ColliderCastHit&)> allow_;
    float max_;
};

bool SameCastHit(const ColliderCastHit& a, const ColliderCastHit& b) {
    return a.Entity == b.Entity && a.Fraction == b.Fraction && a.RigidBodyIndex == b.RigidBodyIndex && a.ColliderKey == b.ColliderKey &&
           a.Position == b.Position && a.SurfaceNormal == b.SurfaceNormal;
}

// A collector that stops at its first hit is offered exactly what it would be offered from every
// body's hits sorted, up to the one it takes: capsule and sphere sweeps among the clutter (down as
// a ground probe, along the ground, into the crowd), with rules that take ground, anything but
// one body, or nothing, and a shortened reach.
TEST_F(ClutterTest, SweepsStoppingAtTheFirstHitAreOfferedWhatTheFullListOffers) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f), signed1(-1.0f, 1.0f), turn(0.0f, 6.2831853f);
    const auto capsule = Capsule(0.4f, 1.8f);
    int offeredSome = 0, tookOne = 0;
    for (const CollisionWorld* view : {&Collision(), &Rewound()}) {
        for (int i = 0; i < 600; ++i) {
            SCOPED_TRACE(i);
            const float3 over = RandomPoint();
            RaycastHit ground;
            const bool below = view->CastRay(RaycastInput{over + float3(0, 30, 0), over - float3(0, 30, 0)}, ground);
            const float3 start = (below && i % 4 != 3 ? ground.Position : over) + float3(0, 0.03f + unit(random) * 0.3f, 0);
            const float3 direction = i % 3 == 0 ? float3(0, -1, 0) : glm::normalize(float3(signed1(random), signed1(random) * 0.3f, signed1(random)));
            const float length = i % 3 == 0 ? 0.5f : 0.1f + unit(random) * 4.0f;
            const Entity other = bodies[size_t(i) % bodies.size()];
            std::function<bool(const ColliderCastHit&)> rules[] = {
                [](const ColliderCastHit& h) { return h.SurfaceNormal.y > 0.7f; },
                [other](const ColliderCastHit& h) { return h.Entity != other; },
                [](const ColliderCastHit&) { return false; },
            };
            const auto& rule = rules[i % 3];
            const float maxFraction = i % 5 == 0 ? 0.5f : 1.0f;

            ColliderCastInput input;
            input.Shape = capsule.get();
            input.Start = start;
            input.End = start + direction * length;
            input.Orientation = glm::angleAxis(turn(random), float3(0, 1, 0));
            input.IgnoredEntity = i % 7 == 0 ? other : Entity::Null;
            AllHitsCollector all;
            view->CastCollider(input, all);
            std::vector<ColliderCastHit> expected;
            for (const ColliderCastHit& h : all.Hits) {
                if (h.Fraction > maxFraction) break;
                expected.push_back(h);
                if (rule(h)) break;
            }

            FirstAllowed capsuleCast(rule, maxFraction), sphereCast(rule, maxFraction);
            const bool took = view->CastCollider(input, capsuleCast);
            EXPECT_EQ(took, !expected.empty() && rule(expected.back()));
            ASSERT_EQ(capsuleCast.Offered.size(), expected.size());
            for (size_t k = 0; k < expected.size(); ++k) EXPECT_TRUE(SameCastHit(capsuleCast.Offered[k], expected[k])) << "capsule hit " << k;

            AllHitsCollector allSphere;
            view->SphereCast(start + float3(0, 0.5f, 0), 0.5f, direction, length, allSphere);
            view->SphereCast(start + float3(0, 0.5f, 0), 0.5f, direction, length, sphereCast);
            size_t k = 0;
            for (const ColliderCastHit& h : allSphere.Hits) {
                if (h.Fraction > maxFraction) break;
                ASSERT_LT(k, sphereCast.Offered.size());
                EXPECT_TRUE(SameCastHit(sphereCast.Offered[k++], h)) << "sphere hit " << k;
                if (rule(h)) break;
            }
            EXPECT_EQ(k, sphereCast.Offered.size());
            offeredSome += expected.empty() ? 0 : 1;
            tookOne += took ? 1 : 0;
        }
    }
    EXPECT_GT(offeredSome, 400);
    EXPECT_GT(tookOne, 200);
}

// Queries answered from one gathered candidate list give what walking the trees gives: a
// character-like walk of sweeps, rays, probes, overlap checks and box lists around a point, where some
// queries stay inside the gathered box and some reach out of it (a new walk), live and rewound,
// with one list carried from one view to the other, and a margin of nothing.
TEST_F(ClutterTest, QueriesFromGatheredCandidatesMatchTheTreeWalks) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f), signed1(-1.0f, 1.0f);
    const auto capsule = Capsule(0.4f, 1.8f);
    BodyCandidates near;
    int covered = 0, walked = 0, met = 0, rays = 0;
    for (int i = 0; i < 400; ++i) {
        SCOPED_TRACE(i);
        const CollisionWorld& view = i % 2 == 0 ? Collision() : Rewound();
        near.Margin = i % 9 == 0 ? 0.0f : 0.5f;
        if (i % 5 == 0) near.Clear();
        float3 at = RandomPoint();
        for (int q = 0; q < 6; ++q) {
            const bool far = q == 5;
            const float3 direction = q % 3 == 0 ? float3(0, -1, 0) : glm::normalize(float3(signed1(random), signed1(random) * 0.3f, signed1(random)));
            const float length = far ? 3.0f : 0.05f + unit(random) * 0.4f;
            ColliderCastInput input;
            input.Shape = capsule.get();
            input.Start = at;
            input.End = at + direction * length;
            input.Orientation = glm::angleAxis(unit(random) * 6.0f, float3(0, 1, 0));
            input.IgnoredEntity = q == 2 ? bodies[size_t(i) % bodies.size()] : Entity::Null;
            const int walksBefore = near.Walks();
            AllHitsCollector plain, fromList;
            view.CastCollider(input, plain);
            view.CastCollider(input, fromList, near);
            (near.Walks() == walksBefore ? covered : walked) += 1;
            ASSERT_EQ(plain.Hits.size(), fromList.Hits.size()) << "sweep " << q;
            for (size_t k = 0; k < plain.Hits.size(); ++k) EXPECT_TRUE(SameCastHit(plain.Hits[k], fromList.Hits[k])) << "sweep " << q;
            FirstAllowed first([](const ColliderCastHit& h) { return h.SurfaceNormal.y > 0.5f; }, 1.0f),
                firstFromList([](const ColliderCastHit& h) { return h.SurfaceNormal.y > 0.5f; }, 1.0f);
            EXPECT_EQ(view.CastCollider(input, first), view.CastCollider(input, firstFromList, near));
            ASSERT_EQ(first.Offered.size(), firstFromList.Offered.size());
            for (size_t k = 0; k < first.Offered.size(); ++k) EXPECT_TRUE(SameCastHit(first.Offered[k], firstFromList.Offered[k]));
            met += plain.Hits.empty() ? 0 : 1;

            PointDistanceInput points[3];
            for (int k = 0; k < 3; ++k) {
                points[k] = PointDistanceInput{at + float3(0, 0.4f + float(k) * 0.5f, 0), 0.4f, CollisionFilter::Default(),
                                               QueryInteraction::IgnoreTriggers, q == 1 ? crowd[size_t(i) % crowd.size()] : Entity::Null};
            }
            std::vector<DistanceHit> plainDistances[3], listDistances[3];
            view.CalculateDistances(points, plainDistances);
            view.CalculateDistances(points, listDistances, near);
            for (int k = 0; k < 3; ++k) {
                ASSERT_EQ(plainDistances[k].size(), listDistances[k].size()) << "point " << k;
                for (size_t h = 0; h < plainDistances[k].size(); ++h) EXPECT_TRUE(SameDistance(plainDistances[k][h], listDistances[k][h]));
            }

            // A short probe down ahead of the feet, and now and then a long one out of the list.
            const float3 ahead = at + float3(signed1(random), 0.3f, signed1(random)) * (far ? 6.0f : 0.5f);
            const RaycastInput probe{ahead, ahead - float3(0.0f, far ? 8.0f : 0.6f, 0.0f)};
            RaycastHit plainRay, listRay;
            const bool rayHit = view.CastRay(probe, plainRay);
            ASSERT_EQ(rayHit, view.CastRay(probe, listRay, near)) << "probe " << q;
            if (rayHit) {
                EXPECT_TRUE(SameHit(plainRay, listRay)) << "probe " << q;
            }
            rays += rayHit ? 1 : 0;

            const float3 lo = at - float3(0.6f, 0.6f, 0.6f), hi = at + float3(0.6f, 2.4f, 0.6f);
            std::vector<const RigidBody*> plainBodies, listBodies;
            view.BodiesInBox(lo, hi, plainBodies);
            view.BodiesInBox(lo, hi, listBodies, near);
            EXPECT_EQ(plainBodies, listBodies);
            at = input.End;
        }
    }
    EXPECT_GT(covered, 600);
    EXPECT_GT(walked, 400);
    EXPECT_GT(met, 300);
    EXPECT_GT(rays, 300);
}

// The crowd wanders (now and then one jumps far away) while its leaves are only moved when they
// must be: over the steps every body's leaf holds its shape, and sweeps through the trees meet
// exactly what sweeping every body one by one meets.
TEST_F(ClutterTest, WanderingCrowdIsFoundAsEveryBodyOneByOneFindsIt) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f), signed1(-1.0f, 1.0f), across(-30.0f, 30.0f);
    const auto capsule = Capsule(0.4f, 1.8f);
    std::vector<float3> heading(crowd.size());
    for (float3& h : heading) h = glm::normalize(float3(signed1(random), 0.0f, signed1(random)) + float3(0.01f, 0, 0));
    int hitSome = 0;
    for (int step = 0; step < 40; ++step) {
        SCOPED_TRACE(step);
        for (size_t c = 0; c < crowd.size(); ++c) {
            float3 at = world.GetComponent<LocalTransform>(crowd[c]).Position;
            if (unit(random) < 0.02f) {
                at = float3(across(random), unit(random) * 2.0f, across(random));
            } else {
                if (unit(random) < 0.1f) heading[c] = -heading[c];
                at += heading[c] * (0.02f + unit(random) * 0.3f) + float3(0, signed1(random) * 0.05f, 0);
            }
            Move(crowd[c], at);
        }
        Step();
        const CollisionWorld& view = Collision();
        for (int i = 0; i < view.NumBodies(); ++i) {
            const RigidBody* body = view.GetBody(i);
            ASSERT_NE(body, nullptr);
            float3 lo, hi;
            if (!body->Shape || !physics.BroadphaseBox(i, lo, hi)) continue;
            btVector3 shapeLo, shapeHi;
            body->Shape->Root->getAabb(physics_detail::ToBt(body->WorldFromBody), shapeLo, shapeHi);
            EXPECT_TRUE(glm::all(glm::lessThanEqual(lo, physics_detail::FromBt(shapeLo))) && glm::all(glm::greaterThanEqual(hi, physics_detail::FromBt(shapeHi))))
                << "body " << i << " sticks out of its leaf";
        }
        for (int q = 0; q < 25; ++q) {
            SCOPED_TRACE(q);
            const Entity near = crowd[size_t(q) % crowd.size()];
            const float3 start = world.GetComponent<LocalTransform>(near).Position + float3(signed1(random), 0.2f + unit(random), signed1(random)) * 1.5f;
            const float3 direction = glm::normalize(float3(signed1(random), signed1(random) * 0.5f, signed1(random)));
            ColliderCastInput input;
            input.Shape = capsule.get();
            input.Start = start;
            input.End = start + direction * (0.1f + unit(random) * 3.0f);
            input.Orientation = glm::quat(1, 0, 0, 0);
            AllHitsCollector throughTrees;
            view.CastCollider(input, throughTrees);
            std::vector<ColliderCastHit> oneByOne;
            for (int i = 0; i < view.NumBodies(); ++i) {
                AllHitsCollector single;
                CastColliderAgainstBody(*view.GetBody(i), input, single);
                oneByOne.insert(oneByOne.end(), single.Hits.begin(), single.Hits.end());
            }
            std::sort(oneByOne.begin(), oneByOne.end(), [](const ColliderCastHit& a, const ColliderCastHit& b) {
                return std::tie(a.Fraction, a.RigidBodyIndex, a.ColliderKey.Value) < std::tie(b.Fraction, b.RigidBodyIndex, b.ColliderKey.Value);
            });
            ASSERT_EQ(throughTrees.Hits.size(), oneByOne.size());
            for (size_t k = 0; k < oneByOne.size(); ++k) EXPECT_TRUE(SameCastHit(throughTrees.Hits[k], oneByOne[k])) << "hit " << k;
            hitSome += oneByOne.empty() ? 0 : 1;
        }
    }
    EXPECT_GT(hitSome, 200);
}

// A rewound world has the live scenery, also after a piece of it moves: the same hits on static
// bodies, exactly, ray for ray.
TEST_F(ClutterTest, RewoundWorldMeetsTheLiveScenery) {
    const auto staticHits = [&](const CollisionWorld& view, const RaycastInput& input) {
        std::vector<RaycastHit> hits;
        view.CastRay(input, hits);
        std::erase_if(hits, [&](const RaycastHit& h) { return std::find(crowd.begin(), crowd.end(), h.Entity) != crowd.end(); });
        return hits;
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        int met = 0;
        for (int i = 0; i < 300; ++i) {
            const RaycastInput input{RandomPoint(), RandomPoint()};
            const auto live = staticHits(Collision(), input);
            const auto rewound = staticHits(Rewound(), input);
            ASSERT_EQ(live.size(), rewound.size()) << i;
            for (size_t k = 0; k < live.size(); ++k) EXPECT_TRUE(SameHit(live[k], rewound[k])) << i << " hit " << k;
            met += live.empty() ? 0 : 1;
        }
        EXPECT_GT(met, 100);
        // Move a few static bodies a long way and record again.
        for (size_t k = 1; k < 8; ++k) Move(bodies[k], float3(float(k) * 4.0f - 16.0f, 1.0f, 0.0f));
        Step();
        history.Record(NetworkTick(2), physics);
        history.Record(NetworkTick(1), physics);
    }
}

}  // namespace
}  // namespace bm::testing
