// Queries over the bodies of a physics world: broadphase candidates from Bullet's trees (walked
// with per-call stacks, so parallel queries never share state), Bullet's single-object ray and
// convex-cast tests per candidate (capsules, spheres and boxes met by rays, and capsules and
// spheres by spheres, in closed form; spheres and capsules swept against terrain, boxes, capsules
// and spheres take Bullet's steps with the shapes' distances in closed form), point distances per
// leaf, and sorted results.
#include "engine/physics/CollisionWorld.h"

#include "engine/physics/BulletConvert.h"

#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btConcaveShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletCollision/CollisionShapes/btTriangleCallback.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <BulletCollision/NarrowPhaseCollision/btConvexCast.h>
#include <LinearMath/btTransformUtil.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>
#include <LinearMath/btAabbUtil2.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory_resource>
#include <optional>

namespace bm {

using namespace physics_detail;

namespace {

bool Accepts(const Collider* leaf, const CollisionFilter& filter, QueryInteraction interaction) {
    if (!leaf) return false;
    if (interaction == QueryInteraction::IgnoreTriggers && leaf->Material().IsTrigger()) return false;
    return CollisionFilter::IsCollisionEnabled(filter, leaf->Filter());
}

// Some leaf of the body could pass: skips the narrow phase of bodies the filter rules out.
bool BodyMayAccept(const RigidBody& body, const CollisionFilter& filter) {
    return body.Collider && body.Shape && CollisionFilter::IsCollisionEnabled(filter, body.Collider->Filter());
}

template <typename Hit>
bool HitOrder(const Hit& a, const Hit& b, float fa, float fb) {
    if (fa != fb) return fa < fb;
    if (a.RigidBodyIndex != b.RigidBodyIndex) return a.RigidBodyIndex < b.RigidBodyIndex;
    return a.ColliderKey.Value < b.ColliderKey.Value;
}

// A sweep's hits; one sweep's lists all draw on one arena on its stack, so a sweep allocates
// nothing unless it meets far more than the usual handful of bodies and triangles.
using CastHits = std::pmr::vector<ColliderCastHit>;

// Keeps the closest hit per collider key of one body.
template <typename List, typename Hit>
void KeepClosest(List& perBody, const Hit& hit) {
    for (Hit& existing : perBody) {
        if (existing.ColliderKey == hit.ColliderKey) {
            if (hit.Fraction < existing.Fraction) existing = hit;
            return;
        }
    }
    perBody.push_back(hit);
}

int PartOf(const btCollisionWorld::LocalShapeInfo* info) { return info ? info->m_triangleIndex : -1; }

struct RayCallback : btCollisionWorld::RayResultCallback {
    const RigidBody& body;
    const RaycastInput& input;
    const btVector3 from, to;
    std::vector<RaycastHit>& out;

    RayCallback(const RigidBody& b, const RaycastInput& in, std::vector<RaycastHit>& o)
        : body(b), input(in), from(ToBt(in.Start)), to(ToBt(in.End)), out(o) {}

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        const ColliderKey key = body.Collider->KeyOfPart(PartOf(r.m_localShapeInfo));
        const Collider* leaf = body.Collider->Leaf(key);
        if (!Accepts(leaf, input.Filter, input.Interaction)) return m_closestHitFraction;
        RaycastHit hit;
        hit.Fraction = float(r.m_hitFraction);
        hit.Position = FromBt(from.lerp(to, r.m_hitFraction));
        const float3 n = FromBt(r.m_hitNormalLocal);
        hit.SurfaceNormal = glm::normalize(normalInWorldSpace ? n : body.WorldFromBody.TransformDirection(n));
        hit.Entity = body.Entity;
        hit.RigidBodyIndex = body.Index;
        hit.ColliderKey = key;
        hit.Material = leaf->Material();
        KeepClosest(out, hit);
        // A single collider only needs its nearest triangle; a compound reports every child.
        if (!body.Collider->IsCompound()) m_closestHitFraction = std::min(m_closestHitFraction, r.m_hitFraction);
        return m_closestHitFraction;
    }
};

struct CastCallback : btCollisionWorld::ConvexResultCallback {
    const RigidBody& body;
    const CollisionFilter& filter;
    QueryInteraction interaction;
    const float3 sweep;
    CastHits& out;

    CastCallback(const RigidBody& b, const CollisionFilter& f, QueryInteraction i, const float3& s, CastHits& o)
        : body(b), filter(f), interaction(i), sweep(s), out(o) {}

    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        const ColliderKey key = body.Collider->KeyOfPart(PartOf(r.m_localShapeInfo));
        const Collider* leaf = body.Collider->Leaf(key);
        if (!Accepts(leaf, filter, interaction)) return m_closestHitFraction;
        ColliderCastHit hit;
        hit.Fraction = float(r.m_hitFraction);
        hit.Position = FromBt(r.m_hitPointLocal);
        float3 n = FromBt(r.m_hitNormalLocal);
        if (!normalInWorldSpace) n = body.WorldFromBody.TransformDirection(n);
        n = math::normalizesafe(n);
        // Reported either way round depending on the pair's algorithm: face it against the sweep.
        if (glm::dot(n, sweep) > 0.0f) n = -n;
        hit.SurfaceNormal = n;
        hit.Entity = body.Entity;
        hit.RigidBodyIndex = body.Index;
        hit.ColliderKey = key;
        hit.Material = leaf->Material();
        KeepClosest(out, hit);
        if (!body.Collider->IsCompound()) m_closestHitFraction = std::min(m_closestHitFraction, r.m_hitFraction);
        return m_closestHitFraction;
    }
};

using double3 = glm::dvec3;

// Where a segment from `a` along `d` (t in [0, 1)) first enters a capsule around the Y axis
// between heights -half and half (a sphere when half is 0), in the capsule's own frame; the normal
// is outward. A segment that starts inside meets nothing, as Bullet's convex ray test has it.
bool RayCapsule(const double3& a, const double3& d, double half, double radius, double& t, double3& normal) {
    const double r2 = radius * radius;
    const auto axisPoint = [&](const double3& p) { return double3(0.0, std::clamp(p.y, -half, half), 0.0); };
    {
        const double3 off = a - axisPoint(a);
        if (glm::dot(off, off) <= r2) return false;
    }
    double best = std::numeric_limits<double>::infinity();
    double3 bestNormal(0.0);
    // The side: the infinite cylinder, kept between the caps' centres.
    const double qa = d.x * d.x + d.z * d.z;
    if (qa > 1e-18) {
        const double qb = a.x * d.x + a.z * d.z;
        const double qc = a.x * a.x + a.z * a.z - r2;
        const double disc = qb * qb - qa * qc;
        if (disc >= 0.0) {
            const double root = (-qb - std::sqrt(disc)) / qa;
            const double y = a.y + root * d.y;
            if (root >= 0.0 && root < best && y >= -half && y <= half) {
                best = root;
                bestNormal = double3(a.x + root * d.x, 0.0, a.z + root * d.z) / radius;
            }
        }
    }
    // The caps: a sphere at each end, met on its outer half.
    const double sa = glm::dot(d, d);
    for (const double cy : {half, -half}) {
        if (sa <= 1e-18) break;
        const double3 oc = a - double3(0.0, cy, 0.0);
        const double sb = glm::dot(oc, d);
        const double sc = glm::dot(oc, oc) - r2;
        const double disc = sb * sb - sa * sc;
        if (disc < 0.0) continue;
        const double root = (-sb - std::sqrt(disc)) / sa;
        if (root < 0.0 || root >= best) continue;
        const double y = a.y + root * d.y;
        if (half > 0.0 && (cy > 0.0 ? y < half : y > -half)) continue;
        best = root;
        bestNormal = (oc + root * d) / radius;
    }
    if (!(best < 1.0)) return false;
    t = best;
    normal = bestNormal;
    return true;
}

// Where a segment from `a` along `d` (t in [0, 1)) first enters the box [-half, half], in the
// box's own frame; the normal is outward. A segment that starts inside meets nothing, as with
// capsules.
bool RayBox(const double3& a, const double3& d, const double3& half, double& t, double3& normal) {
    double enter = 0.0, leave = 1.0;
    int face = -1;
    for (int axis = 0; axis < 3; ++axis) {
        if (d[axis] == 0.0) {
            if (std::abs(a[axis]) > half[axis]) return false;
            continue;
        }
        double t0 = (-half[axis] - a[axis]) / d[axis], t1 = (half[axis] - a[axis]) / d[axis];
        if (t0 > t1) std::swap(t0, t1);
        if (t0 > enter) {
            enter = t0;
            face = axis;
        }
        leave = std::min(leave, t1);
        if (enter > leave) return false;
    }
    if (face < 0 || !(enter < 1.0)) return false;
    t = enter;
    normal = double3(0.0);
    normal[face] = d[face] < 0.0 ? 1.0 : -1.0;
    return true;
}

// The one Bullet shape of a body whose collider is a single primitive, and that shape's pose in
// the world; null for a compound collider or one built of several shapes.
const btCollisionShape* OwnPrimitive(const RigidBody& body, BodyTransform& frame) {
    if (body.Collider->IsCompound() || !body.Shape->Primitive) return nullptr;
    frame = body.WorldFromBody * body.Shape->PrimitiveOffset;
    return body.Shape->Primitive;
}

// A body whose collider is one capsule (about its own Y axis) or sphere: its half height (0 for
// a sphere), radius and the shape's pose in the world. False for any other collider.
bool RoundPrimitive(const RigidBody& body, double& half, double& radius, BodyTransform& frame) {
    const btCollisionShape* shape = OwnPrimitive(body, frame);
    if (!shape) return false;
    switch (shape->getShapeType()) {
        case SPHERE_SHAPE_PROXYTYPE:
            half = 0.0;
            radius = double(static_cast<const btSphereShape*>(shape)->getRadius());
            break;
        case CAPSULE_SHAPE_PROXYTYPE: {
            const auto* capsule = static_cast<const btCapsuleShape*>(shape);
            if (capsule->getUpAxis() != 1) return false;
            half = double(capsule->getHalfHeight());
            radius = double(capsule->getRadius());
            break;
        }
        default:
            return false;
    }
    return true;
}

// A capsule or sphere collider of its own, met in closed form where the ray enters it. Bullet's
// convex ray test hits and misses alike, but iterates to a hit up to a few centimetres short of
// the surface. False for any other shape.
bool RayAgainstRound(const RigidBody& body, RayCallback& callback) {
    double half = 0.0, radius = 0.0;
    BodyTransform frame;
    if (!RoundPrimitive(body, half, radius, frame)) return false;
    const float3 from = frame.InverseTransformPoint(callback.input.Start);
    const float3 to = frame.InverseTransformPoint(callback.input.End);
    double t = 0.0;
    double3 normal(0.0);
    if (!RayCapsule(double3(from), double3(to) - double3(from), half, radius, t, normal)) return true;
    const btVector3 worldNormal = ToBt(frame.TransformDirection(float3(normal)));
    // The callback reads the hit alone, never the object.
    btCollisionWorld::LocalRayResult result(nullptr, nullptr, worldNormal, btScalar(t));
    callback.addSingleResult(result, true);
    return true;
}

// A box collider of its own, met in closed form where the ray enters it: the box as authored,
// its margin and core together, which is what Bullet's convex ray test sees of a box (its sweeps
// and contacts round the corners by the margin; a ray does not). False for any other shape.
bool RayAgainstBox(const RigidBody& body, RayCallback& callback) {
    BodyTransform frame;
    const btCollisionShape* shape = OwnPrimitive(body, frame);
    if (!shape || shape->getShapeType() != BOX_SHAPE_PROXYTYPE || !(shape->getLocalScaling() == btVector3(1, 1, 1))) return false;
    const auto* box = static_cast<const btBoxShape*>(shape);
    const double3 from(frame.InverseTransformPoint(callback.input.Start));
    const double3 to(frame.InverseTransformPoint(callback.input.End));
    const btVector3 half = box->getHalfExtentsWithMargin();
    double t = 0.0;
    double3 normal(0.0);
    if (!RayBox(from, to - from, double3(half.x(), half.y(), half.z()), t, normal)) return true;
    btCollisionWorld::LocalRayResult result(nullptr, nullptr, ToBt(frame.TransformDirection(float3(normal))), btScalar(t));
    callback.addSingleResult(result, true);
    return true;
}

void RayAgainst(const RigidBody& body, const RaycastInput& input, std::vector<RaycastHit>& out) {
    RayCallback callback(body, input, out);
    if (RayAgainstRound(body, callback) || RayAgainstBox(body, callback)) return;
    btCollisionObject object;
    object.setCollisionShape(body.Shape->Root);
    object.setWorldTransform(ToBt(body.WorldFromBody));
    btTransform from = btTransform::getIdentity();
    btTransform to = btTransform::getIdentity();
    from.setOrigin(callback.from);
    to.setOrigin(callback.to);
    btCollisionWorld::rayTestSingle(from, to, &object, body.Shape->Root, object.getWorldTransform(), callback);
}

btVector3 ClosestOnTriangle(const btVector3& p, const btVector3& a, const btVector3& b, const btVector3& c) {
    const btVector3 ab = b - a, ac = c - a, ap = p - a;
    const btScalar d1 = ab.dot(ap), d2 = ac.dot(ap);
    if (d1 <= 0 && d2 <= 0) return a;
    const btVector3 bp = p - b;
    const btScalar d3 = ab.dot(bp), d4 = ac.dot(bp);
    if (d3 >= 0 && d4 <= d3) return b;
    const btScalar vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
    const btVector3 cp = p - c;
    const btScalar d5 = ab.dot(cp), d6 = ac.dot(cp);
    if (d6 >= 0 && d5 <= d6) return c;
    const btScalar vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
    const btScalar va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    const btScalar denom = 1 / (va + vb + vc);
    return a + ab * (vb * denom) + ac * (vc * denom);
}

// The closest points of segments [p0, p1] and [q0, q1] (either may be a point), and their
// squared distance.
btScalar ClosestOnSegments(const btVector3& p0, const btVector3& p1, const btVector3& q0, const btVector3& q1, btVector3& onP,
                           btVector3& onQ) {
    const btVector3 d1 = p1 - p0, d2 = q1 - q0, r = p0 - q0;
    const btScalar a = d1.dot(d1), e = d2.dot(d2), f = d2.dot(r);
    constexpr btScalar kPoint = btScalar(1e-12);
    btScalar s = 0, t = 0;
    if (a <= kPoint) {
        if (e > kPoint) t = btClamped(f / e, btScalar(0), btScalar(1));
    } else {
        const btScalar c = d1.dot(r);
        if (e <= kPoint) {
            s = btClamped(-c / a, btScalar(0), btScalar(1));
        } else {
            const btScalar b = d1.dot(d2), denom = a * e - b * b;
            // Parallel segments: any point of the first will do, and its closest on the second.
            s = denom > 0 ? btClamped((b * f - c * e) / denom, btScalar(0), btScalar(1)) : btScalar(0);
            t = (b * s + f) / e;
            if (t < 0) {
                t = 0;
                s = btClamped(-c / a, btScalar(0), btScalar(1));
            } else if (t > 1) {
                t = 1;
                s = btClamped((b - c) / a, btScalar(0), btScalar(1));
            }
        }
    }
    onP = p0 + d1 * s;
    onQ = q0 + d2 * t;
    return (onP - onQ).length2();
}

// Cores closer than a centimetre lie deep inside each other's margins: there Bullet's distance
// gives way to its penetration solver, whose answer the general path keeps. True, with the
// distance, for cores farther apart.
bool CoresApart(btScalar squared, btScalar& distance) {
    if (!(squared > btScalar(1e-4))) return false;
    distance = btSqrt(squared);
    return true;
}

// The closest points of segment [a, b] (or a point, a == b) and a triangle, and their distance.
// False where the segment comes within a centimetre of the triangle or crosses it, or the triangle
// has no area.
bool SegmentTriangleClosest(const btVector3& a, const btVector3& b, const btVector3* t, btVector3& onSegment, btVector3& onTriangle,
                            btScalar& distance) {
    const btVector3 normal = (t[1] - t[0]).cross(t[2] - t[0]);
    if (!(normal.length2() > btScalar(1e-12))) return false;
    const btScalar da = normal.dot(a - t[0]), db = normal.dot(b - t[0]);
    if ((da <= 0 && db >= 0) || (da >= 0 && db <= 0)) {
        // It reaches the plane: where, and whether inside the triangle (its edges included).
        const btVector3 x = da == db ? a : a + (b - a) * (da / (da - db));
        if ((t[1] - t[0]).cross(x - t[0]).dot(normal) >= 0 && (t[2] - t[1]).cross(x - t[1]).dot(normal) >= 0 &&
            (t[0] - t[2]).cross(x - t[2]).dot(normal) >= 0)
            return false;
    }
    // Apart, the closest pair has an end of the segment over the face, or a point of an edge.
    btScalar best = std::numeric_limits<btScalar>::infinity();
    for (const btVector3* end : {&a, &b}) {
        const btVector3 q = ClosestOnTriangle(*end, t[0], t[1], t[2]);
        const btScalar d2 = (*end - q).length2();
        if (d2 < best) {
            best = d2;
            onSegment = *end;
            onTriangle = q;
        }
    }
    for (int e = 0; e < 3; ++e) {
        btVector3 p, q;
        const btScalar d2 = ClosestOnSegments(a, b, t[e], t[(e + 1) % 3], p, q);
        if (d2 < best) {
            best = d2;
            onSegment = p;
            onTriangle = q;
        }
    }
    return CoresApart(best, distance);
}

// What a cast sweeps: a convex Bullet shape between two poses.
struct Sweep {
    const btConvexShape* shape = nullptr;
    btTransform from, to;
    CollisionFilter filter;
    QueryInteraction interaction = QueryInteraction::Default;
    float3 direction{0.0f};
    Entity ignored;
};

// A sphere or capsule is a point or a segment grown by its margin (the whole radius): what GJK
// finds for it against another convex shape is the distance between their cores, less both
// margins. SweptCore holds the swept one's core, when the sweep does not turn.
struct SweptCore {
    btVector3 a, b, motion;
    btScalar margin = 0;
};

// The end of a capsule's core segment in its own space (the other is its negation), or the
// origin for a sphere's point; false for any other shape.
bool CoreTip(const btCollisionShape* shape, btVector3& tip) {
    tip.setValue(0, 0, 0);
    if (shape->getShapeType() == CAPSULE_SHAPE_PROXYTYPE) {
        const auto* capsule = static_cast<const btCapsuleShape*>(shape);
        tip[capsule->getUpAxis()] = capsule->getHalfHeight();
        return true;
    }
    return shape->getShapeType() == SPHERE_SHAPE_PROXYTYPE;
}

bool SweptCoreOf(const btConvexShape* shape, const btTransform& from, const btTransform& to, SweptCore& core) {
    if (!(from.getBasis() == to.getBasis()) || !(shape->getLocalScaling() == btVector3(1, 1, 1))) return false;
    btVector3 tip;
    if (!CoreTip(shape, tip)) return false;
    core.a = from * tip;
    core.b = from * -tip;
    core.motion = to.getOrigin() - from.getOrigin();
    core.margin = shape->getMargin();
    return true;
}

// Bullet's continuous convex cast (conservative advance until the shapes are within a
// millimetre, and the same tests to give up on) for a swept core against a still shape, with
// `closest(shift, onSwept, onStill, distance)` giving the closest points of the cores with the
// swept one moved by `shift`. `stillMargin` grows the still core. Returns false where `closest`
// does (the cores touch), for Bullet's own cast to decide; `met` says whether it hit.
template <typename Closest>
bool CoreTimeOfImpact(const SweptCore& swept, btScalar stillMargin, Closest&& closest, btConvexCast::CastResult& result, bool& met) {
    met = false;
    btVector3 onA, onB;
    btScalar core = 0;
    if (!closest(btVector3(0, 0, 0), onA, onB, core)) return false;
    const btScalar margins = swept.margin + stillMargin;
    btVector3 n = (onA - onB) / core;
    btScalar dist = core - margins + result.m_allowedPenetration;
    btVector3 c = onB + n * stillMargin;
    // The other shape stands still: the closing speed is the swept shape's own.
    const btVector3 closing = -swept.motion;
    if (closing.dot(n) <= SIMD_EPSILON) return true;
    btScalar lambda = 0, lastLambda = 0;
    int iterations = 0;
    while (dist > btScalar(0.001)) {
        const btScalar speed = closing.dot(n);
        if (speed <= SIMD_EPSILON) return true;
        lambda += dist / speed;
        if (lambda > btScalar(1.) || lambda < btScalar(0.) || lambda <= lastLambda) return true;
        lastLambda = lambda;
        if (!closest(swept.motion * lambda, onA, onB, core)) return false;
        n = (onA - onB) / core;
        dist = core - margins + result.m_allowedPenetration;
        c = onB + n * stillMargin;
        if (++iterations > 64) return true;
    }
    result.m_fraction = lambda;
    result.m_normal = n;
    result.m_hitPoint = c;
    met = true;
    return true;
}

// A convex shape swept against still triangles (a terrain): Bullet's continuous convex cast per
// triangle, step for step, with what only depends on the sweep (the motion, the swept shape's
// bound) worked out once instead of once per triangle. A sphere or capsule that keeps its
// orientation takes the same steps with its distance to the triangle found in closed form.
class TriangleSweep final : public btTriangleCallback {
public:
    // `result` takes what processTriangle finds; a sweep only asked to Cast needs none.
    TriangleSweep(const btConvexShape* shape, const btTransform& from, const btTransform& to, const btTransform& triangles,
                  btScalar margin, const btCollisionObject* object, btCollisionWorld::ConvexResultCallback* result)
        : shape_(shape), from_(from), triangles_(triangles), margin_(margin), object_(object), result_(result),
          hitFraction_(result ? result->m_closestHitFraction : btScalar(1)) {
        btTransformUtil::calculateVelocity(from, to, btScalar(1.), linVelA_, angVelA_);
        btTransformUtil::calculateVelocity(triangles, triangles, btScalar(1.), linVelB_, angVelB_);
        radiusA_ = shape->getAngularMotionDisc();
        SetUpRound(to);
    }

    // Where the sweep meets one triangle, its normal made unit; false for no hit.
    bool Cast(const btVector3* corners, btConvexCast::CastResult& cast) const {
        cast.m_fraction = btScalar(1.);
        cast.m_allowedPenetration = btScalar(0.);
        bool met = false;
        if (!round_ || !RoundTimeOfImpact(corners, cast, met)) {
            btTriangleShape triangle(corners[0], corners[1], corners[2]);
            triangle.setMargin(margin_);
            met = TimeOfImpact(triangle, cast);
        }
        if (!met) return false;
        if (!(cast.m_normal.length2() > btScalar(0.0001))) return false;
        cast.m_normal.normalize();
        return true;
    }
    // Offers a hit to `result` the way Bullet's bridge for concave shapes does.
    void Report(const btConvexCast::CastResult& cast, int partId, int triangleIndex, btCollisionWorld::ConvexResultCallback& result) const {
        btCollisionWorld::LocalShapeInfo info;
        info.m_shapePart = partId;
        info.m_triangleIndex = triangleIndex;
        btCollisionWorld::LocalConvexResult hit(object_, &info, cast.m_normal, cast.m_hitPoint, cast.m_fraction);
        result.addSingleResult(hit, true);
    }

    void processTriangle(btVector3* corners, int partId, int triangleIndex) override {
        btConvexCast::CastResult cast;
        if (!result_ || !Cast(corners, cast)) return;
        if (!(cast.m_fraction < hitFraction_) || !(cast.m_fraction <= result_->m_closestHitFraction)) return;
        Report(cast, partId, triangleIndex, *result_);
    }

private:
    void Closest(const btConvexShape& triangle, const btTransform& a, const btTransform& b, btVoronoiSimplexSolver& simplex,
                 btGjkEpaPenetrationDepthSolver& depth, btPointCollector& out) const {
        simplex.reset();
        btGjkPairDetector gjk(shape_, &triangle, shape_->getShapeType(), triangle.getShapeType(), shape_->getMargin(), triangle.getMargin(),
                              &simplex, &depth);
        btGjkPairDetector::ClosestPointInput input;
        input.m_transformA = a;
        input.m_transformB = b;
        gjk.getClosestPoints(input, out, nullptr);
    }

    // Conservative advancement: step along the sweep by the distance over the closing speed until
    // the shapes are within a millimetre.
    bool TimeOfImpact(const btConvexShape& triangle, btConvexCast::CastResult& result) const {
        // Still triangles contribute no rotation, so their bound is never needed.
        const btScalar radiusB = angVelB_.length() == btScalar(0) ? btScalar(0) : triangle.getAngularMotionDisc();
        const btScalar maxAngularProjectedVelocity = angVelA_.length() * radiusA_ + angVelB_.length() * radiusB;
        const btVector3 relLinVel = linVelB_ - linVelA_;
        const btScalar relLinVelocLength = (linVelB_ - linVelA_).length();
        if ((relLinVelocLength + maxAngularProjectedVelocity) == 0.f) return false;

        btVoronoiSimplexSolver simplex;
        btGjkEpaPenetrationDepthSolver depth;
        btPointCollector first;
        Closest(triangle, from_, triangles_, simplex, depth, first);
        if (!first.m_hasResult) return false;
        btScalar lambda = btScalar(0.);
        btScalar lastLambda = lambda;
        btScalar dist = first.m_distance + result.m_allowedPenetration;
        btVector3 n = first.m_normalOnBInWorld;
        btVector3 c = first.m_pointInWorld;
        const btScalar radius = 0.001f;
        if ((relLinVel.dot(n) + maxAngularProjectedVelocity) <= SIMD_EPSILON) return false;
        int numIter = 0;
        while (dist > radius) {
            const btScalar projectedLinearVelocity = relLinVel.dot(n);
            if ((projectedLinearVelocity + maxAngularProjectedVelocity) <= SIMD_EPSILON) return false;
            const btScalar dLambda = dist / (projectedLinearVelocity + maxAngularProjectedVelocity);
            lambda += dLambda;
            if (lambda > btScalar(1.) || lambda < btScalar(0.)) return false;
            if (lambda <= lastLambda) return false;
            lastLambda = lambda;
            btTransform a, b;
            btTransformUtil::integrateTransform(from_, linVelA_, angVelA_, lambda, a);
            btTransformUtil::integrateTransform(triangles_, linVelB_, angVelB_, lambda, b);
            btPointCollector next;
            Closest(triangle, a, b, simplex, depth, next);
            if (!next.m_hasResult) return false;
            dist = next.m_distance + result.m_allowedPenetration;
            c = next.m_pointInWorld;
            n = next.m_normalOnBInWorld;
            if (++numIter > 64) return false;
        }
        result.m_fraction = lambda;
        result.m_normal = n;
        result.m_hitPoint = c;
        return true;
    }

    // The swept core in the triangles' space, where the corners are given.
    void SetUpRound(const btTransform& to) {
        const btTransform toLocal = triangles_.inverse();
        if (!SweptCoreOf(shape_, toLocal * from_, toLocal * to, core_)) return;
        round_ = true;
    }

    bool RoundTimeOfImpact(const btVector3* corners, btConvexCast::CastResult& result, bool& met) const {
        const auto closest = [&](const btVector3& shift, btVector3& onA, btVector3& onB, btScalar& distance) {
            return SegmentTriangleClosest(core_.a + shift, core_.b + shift, corners, onA, onB, distance);
        };
        if (!CoreTimeOfImpact(core_, margin_, closest, result, met)) return false;
        if (met) {
            result.m_normal = triangles_.getBasis() * result.m_normal;
            result.m_hitPoint = triangles_ * result.m_hitPoint;
        }
        return true;
    }

    const btConvexShape* shape_;
    btTransform from_;
    btTransform triangles_;
    btScalar margin_;
    const btCollisionObject* object_;
    btCollisionWorld::ConvexResultCallback* result_;
    btScalar hitFraction_;
    btVector3 linVelA_, angVelA_, linVelB_, angVelB_;
    btScalar radiusA_ = 0;
    bool round_ = false;
    SweptCore core_;
};

// The terrain of a body, alone or as the one child of its wrapper, with the terrain's own pose.
const btConcaveShape* TerrainOf(const btCollisionShape* root, const btTransform& world, btTransform& terrainWorld) {
    if (root->getShapeType() == TERRAIN_SHAPE_PROXYTYPE) {
        terrainWorld = world;
        return static_cast<const btConcaveShape*>(root);
    }
    if (root->getShapeType() != COMPOUND_SHAPE_PROXYTYPE) return nullptr;
    const auto* compound = static_cast<const btCompoundShape*>(root);
    if (compound->getNumChildShapes() != 1 || compound->getDynamicAabbTree() ||
        compound->getChildShape(0)->getShapeType() != TERRAIN_SHAPE_PROXYTYPE)
        return nullptr;
    const btTransform child = compound->getChildTransform(0);
    terrainWorld = world * child;
    return static_cast<const btConcaveShape*>(compound->getChildShape(0));
}

// What Bullet's sweep against concave geometry looks at, in the terrain's space: the swept shape's
// box at its end orientation, stretched from the start to the end of the sweep.
struct TerrainReach {
    btVector3 fromLocal, toLocal, boxMin, boxMax, lo, hi;
    TerrainReach(const Sweep& sweep, const btTransform& terrainWorld) {
        const btTransform toTerrain = terrainWorld.inverse();
        fromLocal = toTerrain * sweep.from.getOrigin();
        toLocal = toTerrain * sweep.to.getOrigin();
        const btTransform rotation(toTerrain.getBasis() * sweep.to.getBasis());
        sweep.shape->getAabb(rotation, boxMin, boxMax);
        lo = fromLocal;
        hi = fromLocal;
        lo.setMin(toLocal);
        hi.setMax(toLocal);
        lo += boxMin;
        hi += boxMax;
    }
};

// A sphere swept against a capsule or sphere collider of its own, in closed form: its centre's
// path against the body's shape grown by the sphere's radius, which it enters where the sphere
// first touches the body. As with rays, Bullet's convex cast hits and misses alike but stops
// short of the contact. False for any other pair.
bool SweepSphereAgainstRound(const RigidBody& body, const Sweep& sweep, CastCallback& callback) {
    if (sweep.shape->getShapeType() != SPHERE_SHAPE_PROXYTYPE) return false;
    double half = 0.0, radius = 0.0;
    BodyTransform frame;
    if (!RoundPrimitive(body, half, radius, frame)) return false;
    const double swept = double(static_cast<const btSphereShape*>(sweep.shape)->getRadius());
    const double3 from(frame.InverseTransformPoint(FromBt(sweep.from.getOrigin())));
    const double3 to(frame.InverseTransformPoint(FromBt(sweep.to.getOrigin())));
    double t = 0.0;
    double3 normal(0.0);
    if (!RayCapsule(from, to - from, half, radius + swept, t, normal)) return true;
    const double3 contact = from + (to - from) * t - normal * swept;
    btCollisionWorld::LocalConvexResult result(nullptr, nullptr, ToBt(frame.TransformDirection(float3(normal))),
                                               ToBt(frame.TransformPoint(float3(contact))), btScalar(t));
    callback.addSingleResult(result, true);
    return true;
}

// The closest points of segment [a, b] (or a point) and the box [-half, half], and their
// distance; false where they come within a centimetre (see CoresApart). Along the segment the
// squared distance is a quadratic between the places where it crosses a face's plane: each
// piece's least is exact.
bool SegmentBoxClosest(const btVector3& a, const btVector3& b, const btVector3& half, btVector3& onSegment, btVector3& onBox,
                       btScalar& distance) {
    const btVector3 d = b - a;
    btScalar cuts[8];
    int count = 0;
    cuts[count++] = 0;
    for (int axis = 0; axis < 3; ++axis) {
        if (d[axis] == btScalar(0)) continue;
        for (const btScalar bound : {-half[axis], half[axis]}) {
            const btScalar s = (bound - a[axis]) / d[axis];
            if (s > 0 && s < 1) cuts[count++] = s;
        }
    }
    cuts[count++] = 1;
    // At most eight: in order by insertion.
    for (int i = 1; i < count; ++i) {
        for (int j = i; j > 0 && cuts[j] < cuts[j - 1]; --j) std::swap(cuts[j], cuts[j - 1]);
    }
    btScalar best = std::numeric_limits<btScalar>::infinity();
    for (int k = 0; k + 1 < count; ++k) {
        const btScalar lo = cuts[k], hi = cuts[k + 1];
        // Which faces the piece lies beyond, from its middle; their planes are what it is measured to.
        const btVector3 middle = a + d * ((lo + hi) * btScalar(0.5));
        btScalar quadratic = 0, linear = 0;
        for (int axis = 0; axis < 3; ++axis) {
            btScalar plane;
            if (middle[axis] > half[axis]) {
                plane = half[axis];
            } else if (middle[axis] < -half[axis]) {
                plane = -half[axis];
            } else {
                continue;
            }
            quadratic += d[axis] * d[axis];
            linear += d[axis] * (a[axis] - plane);
        }
        const btScalar s = quadratic > 0 ? btClamped(-linear / quadratic, lo, hi) : lo;
        const btVector3 p = a + d * s;
        btVector3 q = p;
        q.setMax(-half);
        q.setMin(half);
        const btScalar d2 = (p - q).length2();
        if (d2 < best) {
            best = d2;
            onSegment = p;
            onBox = q;
        }
    }
    return CoresApart(best, distance);
}

// A capsule or sphere swept against a capsule, sphere or box collider of its own (a sphere against
// round ones is met in closed form before this): Bullet's continuous convex cast, with the cores'
// distance found in closed form in the collider's own space. False for any other pair, and where
// the cores come close on the way.
bool SweepCoreAgainstPrimitive(const RigidBody& body, const Sweep& sweep, CastCallback& callback) {
    BodyTransform pose;
    const btCollisionShape* still = OwnPrimitive(body, pose);
    if (!still || !(still->getLocalScaling() == btVector3(1, 1, 1))) return false;
    const btTransform frame = ToBt(pose);
    const btTransform toLocal = frame.inverse();
    SweptCore swept;
    if (!SweptCoreOf(sweep.shape, toLocal * sweep.from, toLocal * sweep.to, swept)) return false;
    btConvexCast::CastResult cast;
    cast.m_fraction = btScalar(1.);
    cast.m_allowedPenetration = btScalar(0.);
    bool met = false;
    switch (still->getShapeType()) {
        case CAPSULE_SHAPE_PROXYTYPE:
        case SPHERE_SHAPE_PROXYTYPE: {
            btVector3 tip;
            CoreTip(still, tip);
            const auto closest = [&](const btVector3& shift, btVector3& onA, btVector3& onB, btScalar& distance) {
                return CoresApart(ClosestOnSegments(swept.a + shift, swept.b + shift, tip, -tip, onA, onB), distance);
            };
            if (!CoreTimeOfImpact(swept, static_cast<const btConvexShape*>(still)->getMargin(), closest, cast, met)) return false;
            break;
        }
        case BOX_SHAPE_PROXYTYPE: {
            const auto* box = static_cast<const btBoxShape*>(still);
            const btVector3 half = box->getHalfExtentsWithoutMargin();
            const auto closest = [&](const btVector3& shift, btVector3& onA, btVector3& onB, btScalar& distance) {
                return SegmentBoxClosest(swept.a + shift, swept.b + shift, half, onA, onB, distance);
            };
            if (!CoreTimeOfImpact(swept, box->getMargin(), closest, cast, met)) return false;
            break;
        }
        default:
            return false;
    }
    if (!met || !(cast.m_fraction < callback.m_closestHitFraction)) return true;
    btCollisionWorld::LocalConvexResult result(nullptr, nullptr, frame.getBasis() * cast.m_normal, frame * cast.m_hitPoint, cast.m_fraction);
    callback.addSingleResult(result, true);
    return true;
}

void CastAgainst(const RigidBody& body, const Sweep& sweep, CastHits& out) {
    CastCallback callback(body, sweep.filter, sweep.interaction, sweep.direction, out);
    if (SweepSphereAgainstRound(body, sweep, callback) || SweepCoreAgainstPrimitive(body, sweep, callback)) return;
    btCollisionObject object;
    object.setCollisionShape(body.Shape->Root);
    object.setWorldTransform(ToBt(body.WorldFromBody));
    btTransform terrainWorld;
    if (const btConcaveShape* terrain = TerrainOf(body.Shape->Root, object.getWorldTransform(), terrainWorld)) {
        const TerrainReach reach(sweep, terrainWorld);
        TriangleSweep triangles(sweep.shape, sweep.from, sweep.to, terrainWorld, terrain->getMargin(), &object, &callback);
        terrain->processAllTriangles(&triangles, reach.lo, reach.hi);
        return;
    }
    btCollisionWorld::objectQuerySingle(sweep.shape, sweep.from, sweep.to, &object, body.Shape->Root, object.getWorldTransform(),
                                        callback, 0.0f);
}

bool Deliver(CastHits& hits, IColliderCastCollector& collector) {
    std::sort(hits.begin(), hits.end(), [](const ColliderCastHit& a, const ColliderCastHit& b) { return HitOrder(a, b, a.Fraction, b.Fraction); });
    bool accepted = false;
    const float maxFraction = collector.MaxFraction();
    for (const ColliderCastHit& hit : hits) {
        if (hit.Fraction > maxFraction) break;
        if (collector.AddHit(hit)) {
            accepted = true;
            if (collector.EarlyOutOnFirstHit()) break;
        }
    }
    return accepted;
}

bool ValidSweep(const float3& start, const float3& end) {
    return IsFinite(start) && IsFinite(end) && glm::length(end - start) > 1e-7f;
}

// ---- point distance -------------------------------------------------------------------------

struct LocalDistance {
    float distance = std::numeric_limits<float>::max();
    btVector3 point;   // closest point on the surface, in the shape's space
    btVector3 normal;  // outward there
};

struct TriangleDistance : btTriangleCallback {
    btVector3 p;
    LocalDistance best;
    void processTriangle(btVector3* t, int, int) override {
        const btVector3 q = ClosestOnTriangle(p, t[0], t[1], t[2]);
        btVector3 faceNormal = (t[1] - t[0]).cross(t[2] - t[0]);
        if (faceNormal.length2() < 1e-20f) return;
        faceNormal.normalize();
        const btVector3 d = p - q;
        const float dist = float(d.length());
        if (dist >= best.distance) return;
        best.distance = dist;
        best.point = q;
        // A surface has two sides: the one facing the point is "outside"; below a terrain's
        // upper face counts as inside.
        const bool below = d.dot(faceNormal) < 0;
        best.normal = dist > 1e-6f ? d / dist : faceNormal;
        if (below && faceNormal.y() > 0.5f) {
            best.distance = -dist;
            best.normal = faceNormal;
        }
    }
};

bool PrimitiveDistance(const btCollisionShape* shape, const btVector3& p, float maxDistance, LocalDistance& out) {
    switch (shape->getShapeType()) {
        case SPHERE_SHAPE_PROXYTYPE: {
            const float r = float(static_cast<const btSphereShape*>(shape)->getRadius());
            const float len = float(p.length());
            out.normal = len > 1e-6f ? p / len : btVector3(0, 1, 0);
            out.point = out.normal * r;
            out.distance = len - r;
            return true;
        }
        case CAPSULE_SHAPE_PROXYTYPE: {
            const auto* capsule = static_cast<const btCapsuleShape*>(shape);
            const float half = float(capsule->getHalfHeight());
            const btVector3 axisPoint(0, std::clamp(float(p.y()), -half, half), 0);
            const btVector3 d = p - axisPoint;
            const float len = float(d.length());
            out.normal = len > 1e-6f ? d / len : btVector3(1, 0, 0);
            out.point = axisPoint + out.normal * capsule->getRadius();
            out.distance = len - float(capsule->getRadius());
            return true;
        }
        case BOX_SHAPE_PROXYTYPE: {
            const btVector3 h = static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin();
            const btVector3 q(std::abs(p.x()), std::abs(p.y()), std::abs(p.z()));
            const btVector3 d = q - h;
            const btVector3 outside(std::max(d.x(), btScalar(0)), std::max(d.y(), btScalar(0)), std::max(d.z(), btScalar(0)));
            const float outLen = float(outside.length());
            if (outLen > 0.0f) {
                const btVector3 clamped(std::clamp(p.x(), -h.x(), h.x()), std::clamp(p.y(), -h.y(), h.y()), std::clamp(p.z(), -h.z(), h.z()));
                out.point = clamped;
                out.normal = (p - clamped) / outLen;
                out.distance = outLen;
            } else {
                const int axis = d.maxAxis();
                btVector3 n(0, 0, 0);
                n[axis] = p[axis] >= 0 ? 1 : -1;
                out.point = p;
                out.point[axis] = n[axis] * h[axis];
                out.normal = n;
                out.distance = float(d[axis]);
            }
            return true;
        }
        case CONVEX_HULL_SHAPE_PROXYTYPE: {
            btSphereShape point(0.0f);
            btVoronoiSimplexSolver simplex;
            btGjkEpaPenetrationDepthSolver epa;
            btGjkPairDetector gjk(&point, static_cast<const btConvexShape*>(shape), &simplex, &epa);
            btDiscreteCollisionDetectorInterface::ClosestPointInput in;
            in.m_transformA.setIdentity();
            in.m_transformA.setOrigin(p);
            in.m_transformB.setIdentity();
            btPointCollector result;
            gjk.getClosestPoints(in, result, nullptr);
            if (!result.m_hasResult) return false;
            out.distance = float(result.m_distance);
            out.point = result.m_pointInWorld;
            out.normal = result.m_normalOnBInWorld;
            return true;
        }
        case TRIANGLE_MESH_SHAPE_PROXYTYPE:
        case SCALED_TRIANGLE_MESH_SHAPE_PROXYTYPE:
        case TERRAIN_SHAPE_PROXYTYPE: {
            TriangleDistance callback;
            callback.p = p;
            const btVector3 reach(maxDistance, maxDistance, maxDistance);
            static_cast<const btConcaveShape*>(shape)->processAllTriangles(&callback, p - reach, p + reach);
            if (callback.best.distance == std::numeric_limits<float>::max()) return false;
            out = callback.best;
            return true;
        }
        default:
            return false;
    }
}

template <typename List>
void DistanceAgainst(const RigidBody& body, const PointDistanceInput& input, List& out) {
    const btTransform world = ToBt(body.WorldFromBody);
    const btVector3 p = world.invXform(ToBt(input.Position));
    const btCollisionShape* root = body.Shape->Root;
    auto consider = [&](const btCollisionShape* primitive, const btTransform& local, int part) {
        const ColliderKey key = body.Collider->KeyOfPart(part);
        const Collider* leaf = body.Collider->Leaf(key);
        if (!Accepts(leaf, input.Filter, input.Interaction)) return;
        LocalDistance d;
        if (!PrimitiveDistance(primitive, local.invXform(p), input.MaxDistance, d)) return;
        if (!(d.distance <= input.MaxDistance)) return;
        DistanceHit hit;
        hit.Distance = d.distance;
        const btTransform toWorld = world * local;
        hit.Position = FromBt(toWorld * d.point);
        hit.SurfaceNormal = math::normalizesafe(FromBt(toWorld.getBasis() * d.normal));
        hit.Entity = body.Entity;
        hit.RigidBodyIndex = body.Index;
        hit.ColliderKey = key;
        hit.Material = leaf->Material();
        out.push_back(hit);
    };
    if (root->getShapeType() == COMPOUND_SHAPE_PROXYTYPE) {
        const auto* compound = static_cast<const btCompoundShape*>(root);
        for (int i = 0; i < compound->getNumChildShapes(); ++i) consider(compound->getChildShape(i), compound->getChildTransform(i), i);
    } else {
        consider(root, btTransform::getIdentity(), -1);
    }
}

const RigidBody* BodyOfLeaf(const CollisionWorld::Layer& layer, const btDbvtNode* leaf) {
    int index;
    if (layer.LeavesAreProxies) {
        const auto* proxy = static_cast<const btDbvtProxy*>(leaf->data);
        index = static_cast<const btCollisionObject*>(proxy->m_clientObject)->getUserIndex();
    } else {
        index = leaf->dataAsInt;
    }
    if (index < 0 || size_t(index) >= layer.Bodies->size()) return nullptr;
    const RigidBody& body = (*layer.Bodies)[size_t(index)];
    if (layer.StaticOnly && !body.IsStatic) return nullptr;
    return &body;
}

// A segment through Bullet's trees, tested against their boxes exactly as btDbvt::rayTest does.
struct TreeRay {
    btVector3 from;
    btVector3 inverseDirection;
    unsigned int signs[3];
    btScalar length;

    TreeRay(const btVector3& rayFrom, const btVector3& rayTo) : from(rayFrom) {
        btVector3 direction = rayTo - rayFrom;
        direction.normalize();
        for (int i = 0; i < 3; ++i) {
            inverseDirection[i] = direction[i] == btScalar(0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / direction[i];
            signs[i] = inverseDirection[i] < btScalar(0) ? 1u : 0u;
        }
        length = direction.dot(rayTo - rayFrom);
    }
    bool Crosses(const btVector3& lo, const btVector3& hi, btScalar& entry) const {
        const btVector3 bounds[2] = {lo, hi};
        entry = 1;
        return btRayAabb2(from, inverseDirection, signs, bounds, entry, 0, length);
    }
};

// The nodes still to visit of one walk: on this thread's stack up to a depth no tree here
// reaches, on the heap past it (Bullet's own walks take a heap array per call).
class NodeStack {
public:
    NodeStack() = default;
    NodeStack(const NodeStack&) = delete;
    NodeStack& operator=(const NodeStack&) = delete;

    bool Empty() const { return size_ == 0; }
    void Push(const btDbvtNode* node) {
        if (size_ == capacity_) Grow();
        data_[size_++] = node;
    }
    const btDbvtNode* Pop() { return data_[--size_]; }

private:
    void Grow() {
        const bool inlined = data_ == inline_;
        heap_.resize(capacity_ * 2);
        if (inlined) std::copy(inline_, inline_ + size_, heap_.begin());
        data_ = heap_.data();
        capacity_ = heap_.size();
    }

    static constexpr size_t kInline = 128;
    const btDbvtNode* inline_[kInline];
    const btDbvtNode** data_ = inline_;
    size_t size_ = 0, capacity_ = kInline;
    std::vector<const btDbvtNode*> heap_;
};

// visit(leaf) for each leaf of the tree whose box meets `volume`, in btDbvt::collideTV's order.
template <typename Visit>
void WalkBox(const btDbvtNode* root, const btDbvtVolume& volume, Visit&& visit) {
    NodeStack stack;
    stack.Push(root);
    do {
        const btDbvtNode* node = stack.Pop();
        if (!Intersect(node->volume, volume)) continue;
        if (node->isinternal()) {
            stack.Push(node->childs[0]);
            stack.Push(node->childs[1]);
        } else {
            visit(node);
        }
    } while (!stack.Empty());
}

}  // namespace

void CollisionWorld::SetLayers(const Layer* layers, int count) {
    layerCount_ = std::clamp(count, 0, 2);
    for (int i = 0; i < layerCount_; ++i) layers_[i] = layers[i];
}

const RigidBody* CollisionWorld::GetBody(int index) const {
    for (int l = 0; l < layerCount_; ++l) {
        const auto& bodies = *layers_[l].Bodies;
        const auto it = std::lower_bound(bodies.begin(), bodies.end(), index, [](const RigidBody& b, int i) { return b.Index < i; });
        if (it != bodies.end() && it->Index == index && (!layers_[l].StaticOnly || it->IsStatic)) return &*it;
    }
    return nullptr;
}

int CollisionWorld::NumBodies() const {
    int count = 0;
    for (int l = 0; l < layerCount_; ++l) {
        if (!layers_[l].StaticOnly) {
            count += int(layers_[l].Bodies->size());
        } else {
            for (const RigidBody& b : *layers_[l].Bodies) count += b.IsStatic ? 1 : 0;
        }
    }
    return count;
}

// Candidates come in the order Bullet's own walks (collideTV, rayTest) would give them.
template <typename Visit>
void CollisionWorld::ForEachCandidate(const float3& aabbMin, const float3& aabbMax, Visit&& visit) const {
    const btDbvtVolume volume = btDbvtVolume::FromMM(ToBt(aabbMin), ToBt(aabbMax));
    for (int l = 0; l < layerCount_; ++l) {
        for (const btDbvt* tree : layers_[l].Trees) {
            if (!tree || !tree->m_root) continue;
            WalkBox(tree->m_root, volume, [&](const btDbvtNode* leaf) {
                if (const RigidBody* body = BodyOfLeaf(layers_[l], leaf)) visit(*body);
            });
        }
    }
}

void CollisionWorld::BodiesInBox(const float3& aabbMin, const float3& aabbMax, std::vector<const RigidBody*>& bodies) const {
    ForEachCandidate(aabbMin, aabbMax, [&bodies](const RigidBody& body) { bodies.push_back(&body); });
}

void CollisionWorld::BodiesInBox(const float3& aabbMin, const float3& aabbMax, std::vector<const RigidBody*>& bodies,
                                 BodyCandidates& near) const {
    ForEachLeaf(aabbMin, aabbMax, &near, [&bodies](const RigidBody& body, const btDbvtNode*) { bodies.push_back(&body); });
}

// A walk with a box that holds the query's box passes every node the query's own walk passes, so
// its leaves are a superset in the same order; a leaf meets the query's box in exactly the test
// the query's walk makes at it.
void CollisionWorld::Gather(const float3& aabbMin, const float3& aabbMax, BodyCandidates& near) const {
    // A list of this world grows to hold what it held as well, so the queries of a step that go
    // back and forth (a probe ahead, then the move itself) do not walk again each time.
    const bool grow = near.world_ == this;
    near.lo_ = grow ? glm::min(near.lo_, aabbMin) : aabbMin;
    near.hi_ = grow ? glm::max(near.hi_, aabbMax) : aabbMax;
    near.entries_.clear();
    near.world_ = this;
    ++near.walks_;
    const btDbvtVolume volume = btDbvtVolume::FromMM(ToBt(near.lo_), ToBt(near.hi_));
    for (int l = 0; l < layerCount_; ++l) {
        for (const btDbvt* tree : layers_[l].Trees) {
            if (!tree || !tree->m_root) continue;
            WalkBox(tree->m_root, volume, [&](const btDbvtNode* leaf) {
                if (const RigidBody* body = BodyOfLeaf(layers_[l], leaf)) near.entries_.push_back({body, leaf});
            });
        }
    }
}

template <typename Visit>
void CollisionWorld::ForEachLeaf(const float3& aabbMin, const float3& aabbMax, BodyCandidates* near, Visit&& visit) const {
    const btDbvtVolume volume = btDbvtVolume::FromMM(ToBt(aabbMin), ToBt(aabbMax));
    if (!near) {
        for (int l = 0; l < layerCount_; ++l) {
            for (const btDbvt* tree : layers_[l].Trees) {
                if (!tree || !tree->m_root) continue;
                WalkBox(tree->m_root, volume, [&](const btDbvtNode* leaf) {
                    if (const RigidBody* body = BodyOfLeaf(layers_[l], leaf)) visit(*body, leaf);
                });
            }
        }
        return;
    }
    if (!near->Covers(*this, aabbMin, aabbMax)) {
        // A box that is not a number anywhere is walked as it is, and kept by no one.
        const float3 grown = float3(std::max(near->Margin, 0.0f));
        const float3 lo = aabbMin - grown, hi = aabbMax + grown;
        if (!(IsFinite(lo) && IsFinite(hi))) return ForEachLeaf(aabbMin, aabbMax, nullptr, visit);
        Gather(lo, hi, *near);
    }
    for (const BodyCandidates::Entry& entry : near->entries_) {
        if (Intersect(entry.Leaf->volume, volume)) visit(*entry.Body, entry.Leaf);
    }
}

template <typename Visit>
void CollisionWorld::ForEachRayCandidate(const float3& from, const float3& to, Visit&& visit) const {
    const TreeRay ray(ToBt(from), ToBt(to));
    for (int l = 0; l < layerCount_; ++l) {
        for (const btDbvt* tree : layers_[l].Trees) {
            if (!tree || !tree->m_root) continue;
            NodeStack stack;
            stack.Push(tree->m_root);
            do {
                const btDbvtNode* node = stack.Pop();
                btScalar entry;
                if (!ray.Crosses(node->volume.Mins(), node->volume.Maxs(), entry)) continue;
                if (node->isinternal()) {
                    stack.Push(node->childs[0]);
                    stack.Push(node->childs[1]);
                } else if (const RigidBody* body = BodyOfLeaf(layers_[l], node)) {
                    visit(*body);
                }
            } while (!stack.Empty());
        }
    }
}

bool CollisionWorld::CastRay(const RaycastInput& input, std::vector<RaycastHit>& allHits) const {
    if (!ValidSweep(input.Start, input.End)) return false;
    const size_t first = allHits.size();
    std::vector<RaycastHit> perBody;
    ForEachRayCandidate(input.Start, input.End, [&](const RigidBody& body) {
        if (!BodyMayAccept(body, input.Filter)) return;
        perBody.clear();
        RayAgainst(body, input, perBody);
        allHits.insert(allHits.end(), perBody.begin(), perBody.end());
    });
    std::sort(allHits.begin() + long(first), allHits.end(),
              [](const RaycastHit& a, const RaycastHit& b) { return HitOrder(a, b, a.Fraction, b.Fraction); });
    return allHits.size() > first;
}

namespace {

// How far past a body's box a ray may still report a hit on it: well beyond the convex ray casts'
// tolerance and rounding, so no hit lies nearer than the entry into the box grown by this much.
constexpr btScalar kRayReach = 0.05f;

}  // namespace

bool CollisionWorld::CastRayNearest(const RaycastInput& input, const Entity ignored, const float slack,
                                    std::vector<RaycastHit>& hits) const {
    return CastRayNearest(input, ignored, slack, std::numeric_limits<float>::infinity(), hits);
}

bool CollisionWorld::CastRayNearest(const RaycastInput& input, const Entity ignored, const float slack, const float within,
                                    std::vector<RaycastHit>& hits) const {
    if (!ValidSweep(input.Start, input.End)) return false;
    const size_t first = hits.size();
    const TreeRay ray(ToBt(input.Start), ToBt(input.End));
    const btVector3 grow(kRayReach, kRayReach, kRayReach);

    // Depth first, the nearer child first, each node with where the ray could first meet
    // something under it: once a hit is found, whatever starts past the cut is passed over.
    struct Pending {
        btScalar entry;
        const btDbvtNode* node;
        int layer;
    };
    // Kept on the stack: aim checks and weapons cast these by the thousand each tick, and a
    // kilobyte taken from the heap per cast sends the allocator into consolidating its free lists.
    std::byte scratch[4096];
    std::pmr::monotonic_buffer_resource arena(scratch, sizeof scratch);
    std::pmr::vector<Pending> stack(&arena);
    stack.reserve(64);
    const auto entryOf = [&](const btDbvtNode* node, btScalar& entry) {
        if (!ray.Crosses(node->volume.Mins() - grow, node->volume.Maxs() + grow, entry)) return false;
        entry = std::max(entry, btScalar(0));
        return true;
    };
    for (int l = 0; l < layerCount_; ++l) {
        for (const btDbvt* tree : layers_[l].Trees) {
            btScalar entry;
            if (tree && tree->m_root && entryOf(tree->m_root, entry)) stack.push_back({entry, tree->m_root, l});
        }
    }
    std::sort(stack.begin(), stack.end(), [](const Pending& a, const Pending& b) { return a.entry > b.entry; });

    bool found = false;
    float cut = 0.0f;  // metres along the ray: the nearest other hit plus the slack
    thread_local std::vector<RaycastHit> perBody;
    while (!stack.empty()) {
        const Pending next = stack.back();
        stack.pop_back();
        if ((found && next.entry > cut) || next.entry > within) continue;
        if (next.node->isinternal()) {
            Pending children[2];
            int count = 0;
            for (const btDbvtNode* child : next.node->childs) {
                btScalar entry;
                if (entryOf(child, entry)) children[count++] = {entry, child, next.layer};
            }
            if (count == 2 && children[0].entry < children[1].entry) std::swap(children[0], children[1]);
            for (int c = 0; c < count; ++c) stack.push_back(children[c]);
            continue;
        }
        // The body is a candidate exactly when CastRay's walk would reach it.
        btScalar entry;
        if (!ray.Crosses(next.node->volume.Mins(), next.node->volume.Maxs(), entry)) continue;
        const RigidBody* body = BodyOfLeaf(layers_[next.layer], next.node);
        if (!body || !BodyMayAccept(*body, input.Filter) || (!ignored.IsNull() && body->Entity == ignored)) continue;
        perBody.clear();
        RayAgainst(*body, input, perBody);
        for (const RaycastHit& hit : perBody) {
            hits.push_back(hit);
            const float at = hit.Fraction * float(ray.length) + slack;
            if (!found || at < cut) cut = at;
            found = true;
        }
    }
    std::sort(hits.begin() + long(first), hits.end(),
              [](const RaycastHit& a, const RaycastHit& b) { return HitOrder(a, b, a.Fraction, b.Fraction); });
    if (found) {
        const float keep = std::min(cut, within);
        const auto beyond = std::find_if(hits.begin() + long(first), hits.end(),
                                         [&](const RaycastHit& h) { return h.Fraction * float(ray.length) > keep; });
        hits.erase(beyond, hits.end());
    }
    return hits.size() > first;
}

// The walk CastRayNearest takes (inner nodes by their grown boxes, leaves by their own), without
// its order or its cut: whatever it could test, this reaches.
bool CollisionWorld::RayCrossesBoxOf(const RaycastInput& input, bool (*accept)(const void*, const RigidBody&),
                                     const void* context) const {
    if (!ValidSweep(input.Start, input.End)) return false;
    const TreeRay ray(ToBt(input.Start), ToBt(input.End));
    const btVector3 grow(kRayReach, kRayReach, kRayReach);
    for (int l = 0; l < layerCount_; ++l) {
        for (const btDbvt* tree : layers_[l].Trees) {
            if (!tree || !tree->m_root) continue;
            NodeStack stack;
            stack.Push(tree->m_root);
            do {
                const btDbvtNode* node = stack.Pop();
                btScalar entry;
                if (node->isinternal()) {
                    if (!ray.Crosses(node->volume.Mins() - grow, node->volume.Maxs() + grow, entry)) continue;
                    stack.Push(node->childs[0]);
                    stack.Push(node->childs[1]);
                    continue;
                }
                if (!ray.Crosses(node->volume.Mins(), node->volume.Maxs(), entry)) continue;
                const RigidBody* body = BodyOfLeaf(layers_[l], node);
                if (body && BodyMayAccept(*body, input.Filter) && accept(context, *body)) return true;
            } while (!stack.Empty());
        }
    }
    return false;
}

bool CollisionWorld::CastRay(const RaycastInput& input, RaycastHit& closestHit) const {
    std::vector<RaycastHit> hits;
    if (!CastRay(input, hits)) return false;
    closestHit = hits.front();
    return true;
}

bool CollisionWorld::CastRay(const RaycastInput& input, RaycastHit& closestHit, BodyCandidates& near) const {
    if (!ValidSweep(input.Start, input.End)) return false;
    // A ray's walk tests nodes against the segment, not a box: the list stands in for it when the
    // segment lies well inside the gathered box, so every leaf the segment crosses (a rounding
    // hair either way) meets that box. A leaf's box lies inside its parents', and the slab test
    // is monotone in the bounds, so the walk reaches every listed leaf the segment crosses.
    constexpr float kInside = 0.01f;
    const float3 lo = glm::min(input.Start, input.End) - float3(kInside), hi = glm::max(input.Start, input.End) + float3(kInside);
    if (!near.Covers(*this, lo, hi)) Gather(lo - float3(std::max(near.Margin, 0.0f)), hi + float3(std::max(near.Margin, 0.0f)), near);
    // Lists of this thread, kept from ray to ray.
    thread_local std::vector<RaycastHit> hits, perBody;
    hits.clear();
    const TreeRay ray(ToBt(input.Start), ToBt(input.End));
    for (const BodyCandidates::Entry& entry : near.entries_) {
        btScalar at;
        if (!ray.Crosses(entry.Leaf->volume.Mins(), entry.Leaf->volume.Maxs(), at) || !BodyMayAccept(*entry.Body, input.Filter)) continue;
        perBody.clear();
        RayAgainst(*entry.Body, input, perBody);
        hits.insert(hits.end(), perBody.begin(), perBody.end());
    }
    if (hits.empty()) return false;
    std::sort(hits.begin(), hits.end(), [](const RaycastHit& a, const RaycastHit& b) { return HitOrder(a, b, a.Fraction, b.Fraction); });
    closestHit = hits.front();
    return true;
}

namespace {

// How far from a shape's box a convex cast may report meeting it: the casts stop within a
// millimetre of the surface (margins included in the boxes), and the swept shape may turn by a
// rounding hair on the way; this is well beyond both.
constexpr btScalar kSweepReach = 0.02f;

// When a box moving by `motion` from [lo, hi] first meets [otherLo, otherHi], as a fraction of the
// motion; false when it never does.
bool MovingBoxEntry(const btVector3& lo, const btVector3& hi, const btVector3& motion, const btVector3& otherLo,
                    const btVector3& otherHi, btScalar& entry) {
    btScalar enter = 0, leave = 1;
    for (int axis = 0; axis < 3; ++axis) {
        const btScalar d = motion[axis];
        if (d == btScalar(0)) {
            if (lo[axis] > otherHi[axis] || hi[axis] < otherLo[axis]) return false;
            continue;
        }
        const btScalar a = (otherLo[axis] - hi[axis]) / d, b = (otherHi[axis] - lo[axis]) / d;
        enter = std::max(enter, std::min(a, b));
        leave = std::min(leave, std::max(a, b));
    }
    if (!(enter <= leave)) return false;
    entry = enter;
    return true;
}

struct TriangleCorners : btTriangleCallback {
    struct Triangle {
        btVector3 corners[3];
        int part, index;
    };
    explicit TriangleCorners(std::pmr::memory_resource* arena) : triangles(arena) {}
    std::pmr::vector<Triangle> triangles;
    void processTriangle(btVector3* corners, int partId, int triangleIndex) override {
        triangles.push_back({{corners[0], corners[1], corners[2]}, partId, triangleIndex});
    }
};

// The first hit a collector that stops at its first accepted hit takes, with what lies nearer
// tested first: bodies and terrain triangles go in the order the sweep can first reach them, and
// hits are offered, sorted, once nothing left can come before them. What the collector is
// offered is what sorting every body's hits would offer it, up to the hit it takes.
bool CastNearestFirst(const Sweep& sweep, IColliderCastCollector& collector, std::span<const RigidBody* const> bodies,
                      std::pmr::memory_resource* arena) {
    const btVector3 motion = sweep.to.getOrigin() - sweep.from.getOrigin();
    btVector3 shapeLo, shapeHi;
    sweep.shape->getAabb(sweep.from, shapeLo, shapeHi);
    const btVector3 reach(kSweepReach, kSweepReach, kSweepReach);
    shapeLo -= reach;
    shapeHi += reach;

    struct Item {
        btScalar entry;
        int body;      // into bodies
        int triangle;  // into the body's terrain triangles, or -1 for the whole body
    };
    struct Terrain {
        explicit Terrain(std::pmr::memory_resource* arena) : corners(arena) {}
        TriangleCorners corners;
        btTransform world;
        btScalar margin = 0;
        int pending = -1;  // its best hit so far, in `pending`
        int bestTriangle = -1;
        bool settled = false;  // its hit was offered: no triangle left can come before it
        std::optional<TriangleSweep> cast;  // set up at its first triangle: it only hangs on the sweep
    };
    std::pmr::vector<Item> items(arena);
    std::pmr::vector<Terrain> terrains(arena);
    terrains.reserve(bodies.size());
    for (size_t b = 0; b < bodies.size(); ++b) {
        const RigidBody& body = *bodies[b];
        Terrain& t = terrains.emplace_back(arena);
        if (const btConcaveShape* terrain = TerrainOf(body.Shape->Root, ToBt(body.WorldFromBody), t.world)) {
            t.margin = terrain->getMargin();
            const TerrainReach local(sweep, t.world);
            terrain->processAllTriangles(&t.corners, local.lo, local.hi);
            const btScalar grow = terrain->getMargin() + kSweepReach;
            const btVector3 growth(grow, grow, grow);
            const btVector3 localLo = local.fromLocal + local.boxMin - reach, localHi = local.fromLocal + local.boxMax + reach;
            for (size_t k = 0; k < t.corners.triangles.size(); ++k) {
                const auto& c = t.corners.triangles[k].corners;
                btVector3 lo = c[0], hi = c[0];
                for (int i = 1; i < 3; ++i) {
                    lo.setMin(c[i]);
                    hi.setMax(c[i]);
                }
                btScalar entry;
                if (MovingBoxEntry(localLo, localHi, local.toLocal - local.fromLocal, lo - growth, hi + growth, entry))
                    items.push_back({entry, int(b), int(k)});
            }
            continue;
        }
        btVector3 lo, hi;
        body.Shape->Root->getAabb(ToBt(body.WorldFromBody), lo, hi);
        btScalar entry;
        if (MovingBoxEntry(shapeLo, shapeHi, motion, lo, hi, entry)) items.push_back({entry, int(b), -1});
    }
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.entry < b.entry; });

    CastHits pending(arena), perBody(arena);
    std::pmr::vector<size_t> ranked(arena);
    std::pmr::vector<int> moved(arena);
    const auto order = [](const ColliderCastHit& a, const ColliderCastHit& b) { return HitOrder(a, b, a.Fraction, b.Fraction); };
    const float maxFraction = collector.MaxFraction();
    // Offers the pending hits nearer than `before`, in order; true once the collector takes one or
    // nothing offered later could count.
    const auto offer = [&](const btScalar before, bool& accepted) {
        ranked.resize(pending.size());
        for (size_t i = 0; i < ranked.size(); ++i) ranked[i] = i;
        std::sort(ranked.begin(), ranked.end(), [&](size_t a, size_t b) { return order(pending[a], pending[b]); });
        size_t offered = 0;
        for (const size_t i : ranked) {
            const ColliderCastHit& hit = pending[i];
            if (!(hit.Fraction < before)) break;
            if (hit.Fraction > maxFraction) return true;
            ++offered;
            if (collector.AddHit(hit)) {
                accepted = true;
                return true;
            }
        }
        // Drop what was offered; a terrain's best hit keeps its slot index only while it waits.
        moved.assign(pending.size(), 0);
        for (size_t r = 0; r < offered; ++r) moved[ranked[r]] = -1;
        size_t kept = 0;
        for (size_t i = 0; i < pending.size(); ++i) {
            if (moved[i] < 0) continue;
            moved[i] = int(kept);
            pending[kept++] = pending[i];
        }
        pending.resize(kept);
        for (Terrain& t : terrains) {
            if (t.pending < 0) continue;
            t.pending = moved[size_t(t.pending)];
            t.settled = t.settled || t.pending < 0;
        }
        return before > maxFraction;
    };

    bool accepted = false;
    btCollisionObject object;
    for (const Item& item : items) {
        if (!pending.empty() && offer(item.entry, accepted)) return accepted;
        if (item.entry > maxFraction) break;
        const RigidBody& body = *bodies[size_t(item.body)];
        if (item.triangle < 0) {
            perBody.clear();
            CastAgainst(body, sweep, perBody);
            pending.insert(pending.end(), perBody.begin(), perBody.end());
            continue;
        }
        // A terrain keeps its nearest triangle's hit, the first in Bullet's walk among equals.
        Terrain& t = terrains[size_t(item.body)];
        if (t.settled) continue;
        const auto& triangle = t.corners.triangles[size_t(item.triangle)];
        object.setCollisionShape(body.Shape->Root);
        object.setWorldTransform(ToBt(body.WorldFromBody));
        perBody.clear();
        CastCallback callback(body, sweep.filter, sweep.interaction, sweep.direction, perBody);
        if (!t.cast) t.cast.emplace(sweep.shape, sweep.from, sweep.to, t.world, t.margin, &object, nullptr);
        btConvexCast::CastResult result;
        if (!t.cast->Cast(triangle.corners, result) || !(result.m_fraction < btScalar(1.))) continue;
        t.cast->Report(result, triangle.part, triangle.index, callback);
        if (perBody.empty()) continue;
        const ColliderCastHit& hit = perBody.front();
        if (t.pending < 0) {
            t.pending = int(pending.size());
            t.bestTriangle = item.triangle;
            pending.push_back(hit);
        } else {
            ColliderCastHit& best = pending[size_t(t.pending)];
            if (hit.Fraction < best.Fraction || (hit.Fraction == best.Fraction && item.triangle < t.bestTriangle)) {
                best = hit;
                t.bestTriangle = item.triangle;
            }
        }
    }
    if (!pending.empty()) offer(std::numeric_limits<btScalar>::infinity(), accepted);
    return accepted;
}

template <typename ForEach>
bool CastSweep(const Sweep& sweep, IColliderCastCollector& collector, ForEach&& forEach) {
    btVector3 lo0, hi0, lo1, hi1;
    sweep.shape->getAabb(sweep.from, lo0, hi0);
    sweep.shape->getAabb(sweep.to, lo1, hi1);
    lo0.setMin(lo1);
    hi0.setMax(hi1);
    std::byte scratch[8192];
    std::pmr::monotonic_buffer_resource arena(scratch, sizeof scratch);
    std::pmr::vector<const RigidBody*> bodies(&arena);
    bodies.reserve(16);
    forEach(FromBt(lo0), FromBt(hi0), [&](const RigidBody& body) {
        if (!BodyMayAccept(body, sweep.filter)) return;
        if (!sweep.ignored.IsNull() && body.Entity == sweep.ignored) return;
        bodies.push_back(&body);
    });
    // A sweep that keeps its orientation, for a collector that stops at its first hit.
    if (collector.EarlyOutOnFirstHit() && sweep.from.getBasis() == sweep.to.getBasis()) return CastNearestFirst(sweep, collector, bodies, &arena);
    CastHits hits(&arena);
    CastHits perBody(&arena);
    for (const RigidBody* body : bodies) {
        perBody.clear();
        CastAgainst(*body, sweep, perBody);
        hits.insert(hits.end(), perBody.begin(), perBody.end());
    }
    return Deliver(hits, collector);
}

// The collider's own convex primitive swept from start to end.
bool MakeSweep(const ColliderCastInput& input, Sweep& sweep) {
    if (!input.Shape || !input.Shape->IsConvex() || !input.Shape->Shape()) return false;
    if (!ValidSweep(input.Start, input.End) || !IsFinite(input.Orientation)) return false;
    const ColliderShape& shape = *input.Shape->Shape();
    sweep.shape = static_cast<const btConvexShape*>(shape.Primitive);
    const BodyTransform offset = shape.PrimitiveOffset;
    sweep.from = ToBt(BodyTransform{input.Orientation, input.Start} * offset);
    sweep.to = ToBt(BodyTransform{input.Orientation, input.End} * offset);
    sweep.filter = input.Shape->Filter();
    sweep.interaction = input.Interaction;
    sweep.direction = input.End - input.Start;
    sweep.ignored = input.IgnoredEntity;
    return true;
}

bool MakeSimpleSweep(const btConvexShape& shape, const float3& center, const glm::quat& rotation, const float3& direction,
                     float maxDistance, CollisionFilter filter, QueryInteraction interaction, Sweep& sweep) {
    const float3 end = center + direction * maxDistance;
    if (!ValidSweep(center, end) || !IsFinite(maxDistance)) return false;
    sweep.shape = &shape;
    sweep.from = ToBt(BodyTransform{rotation, center});
    sweep.to = ToBt(BodyTransform{rotation, end});
    sweep.filter = filter;
    sweep.interaction = interaction;
    sweep.direction = end - center;
    return true;
}

glm::quat CapsuleRotation(const float3& axis) {
    const float3 y(0.0f, 1.0f, 0.0f);
    const float3 d = glm::normalize(axis);
    const float c = glm::dot(y, d);
    if (c > 0.999999f) return glm::quat(1, 0, 0, 0);
    if (c < -0.999999f) return glm::angleAxis(3.14159265f, float3(1, 0, 0));
    return glm::angleAxis(std::acos(c), glm::normalize(glm::cross(y, d)));
}

}  // namespace

bool CollisionWorld::CastCollider(const ColliderCastInput& input, IColliderCastCollector& collector) const {
    Sweep sweep;
    if (!MakeSweep(input, sweep)) return false;
    return CastSweep(sweep, collector, [this](const float3& lo, const float3& hi, auto&& visit) { ForEachCandidate(lo, hi, visit); });
}

bool CollisionWorld::CastCollider(const ColliderCastInput& input, IColliderCastCollector& collector, BodyCandidates& near) const {
    Sweep sweep;
    if (!MakeSweep(input, sweep)) return false;
    return CastSweep(sweep, collector, [this, &near](const float3& lo, const float3& hi, auto&& visit) {
        ForEachLeaf(lo, hi, &near, [&visit](const RigidBody& body, const btDbvtNode*) { visit(body); });
    });
}

bool CollisionWorld::SphereCast(const float3& center, float radius, const float3& direction, float maxDistance,
                                IColliderCastCollector& collector, CollisionFilter filter, QueryInteraction interaction) const {
    if (!(radius > 0.0f) || !IsFinite(radius)) return false;
    const btSphereShape sphere(radius);
    Sweep sweep;
    if (!MakeSimpleSweep(sphere, center, glm::quat(1, 0, 0, 0), direction, maxDistance, filter, interaction, sweep)) return false;
    return CastSweep(sweep, collector, [this](const float3& lo, const float3& hi, auto&& visit) { ForEachCandidate(lo, hi, visit); });
}

bool CollisionWorld::CapsuleCast(const float3& point1, const float3& point2, float radius, const float3& direction, float maxDistance,
                                 IColliderCastCollector& collector, CollisionFilter filter, QueryInteraction interaction) const {
    if (!(radius > 0.0f) || !IsFinite(radius) || !IsFinite(point1) || !IsFinite(point2)) return false;
    const float3 axis = point2 - point1;
    const float height = glm::length(axis);
    if (height < 1e-6f) return SphereCast(point1, radius, direction, maxDistance, collector, filter, interaction);
    const btCapsuleShape capsule(radius, height);
    Sweep sweep;
    if (!MakeSimpleSweep(capsule, (point1 + point2) * 0.5f, CapsuleRotation(axis), direction, maxDistance, filter, interaction, sweep))
        return false;
    return CastSweep(sweep, collector, [this](const float3& lo, const float3& hi, auto&& visit) { ForEachCandidate(lo, hi, visit); });
}

namespace {

bool ValidDistanceInput(const PointDistanceInput& input) {
    return IsFinite(input.Position) && IsFinite(input.MaxDistance) && input.MaxDistance >= 0.0f;
}

// One entity's closest leaf each, in hit order, appended after what `hits` holds.
template <typename List>
void AppendClosestPerEntity(List& found, std::vector<DistanceHit>& hits) {
    std::sort(found.begin(), found.end(), [](const DistanceHit& a, const DistanceHit& b) { return HitOrder(a, b, a.Distance, b.Distance); });
    const size_t first = hits.size();
    for (const DistanceHit& hit : found) {
        const bool seen = std::any_of(hits.begin() + long(first), hits.end(), [&](const DistanceHit& h) { return h.Entity == hit.Entity; });
        if (!seen) hits.push_back(hit);
    }
}

}  // namespace

bool CollisionWorld::CalculateDistance(const PointDistanceInput& input, std::vector<DistanceHit>& hits) const {
    if (!ValidDistanceInput(input)) return false;
    std::vector<DistanceHit> found;
    const float3 reach(input.MaxDistance);
    ForEachCandidate(input.Position - reach, input.Position + reach, [&](const RigidBody& body) {
        if (!input.IgnoredEntity.IsNull() && body.Entity == input.IgnoredEntity) return;
        if (BodyMayAccept(body, input.Filter)) DistanceAgainst(body, input, found);
    });
    const size_t first = hits.size();
    AppendClosestPerEntity(found, hits);
    return hits.size() > first;
}

void CollisionWorld::CalculateDistances(std::span<const PointDistanceInput> inputs, std::span<std::vector<DistanceHit>> hits) const {
    CalculateDistancesFrom(inputs, hits, nullptr);
}

void CollisionWorld::CalculateDistances(std::span<const PointDistanceInput> inputs, std::span<std::vector<DistanceHit>> hits,
                                        BodyCandidates& near) const {
    CalculateDistancesFrom(inputs, hits, &near);
}

void CollisionWorld::CalculateDistancesFrom(std::span<const PointDistanceInput> inputs, std::span<std::vector<DistanceHit>> hits,
                                            BodyCandidates* near) const {
    const size_t count = std::min(inputs.size(), hits.size());
    // Each point's own box, and the box around all of them that the trees are walked with once.
    constexpr size_t kMaxPoints = 8;
    if (count > kMaxPoints) {
        for (size_t i = 0; i < count; ++i) CalculateDistance(inputs[i], hits[i]);
        return;
    }
    btDbvtVolume boxes[kMaxPoints];
    bool valid[kMaxPoints] = {};
    btVector3 lo(0, 0, 0), hi(0, 0, 0);
    bool any = false;
    for (size_t i = 0; i < count; ++i) {
        if (!ValidDistanceInput(inputs[i])) continue;
        const float3 reach(inputs[i].MaxDistance);
        boxes[i] = btDbvtVolume::FromMM(ToBt(inputs[i].Position - reach), ToBt(inputs[i].Position + reach));
        valid[i] = true;
        if (!any) {
            lo = boxes[i].Mins();
            hi = boxes[i].Maxs();
            any = true;
        } else {
            lo.setMin(boxes[i].Mins());
            hi.setMax(boxes[i].Maxs());
        }
    }
    if (!any) return;

    // A body counts for a point exactly when its leaf meets that point's box, as a walk with that
    // box alone would decide.
    struct Candidate {
        const RigidBody* body;
        const btDbvtNode* leaf;
    };
    std::byte scratch[4096];
    std::pmr::monotonic_buffer_resource arena(scratch, sizeof scratch);
    std::pmr::vector<Candidate> candidates(&arena);
    candidates.reserve(32);
    ForEachLeaf(FromBt(lo), FromBt(hi), near,
                [&candidates](const RigidBody& body, const btDbvtNode* leaf) { candidates.push_back({&body, leaf}); });
    std::pmr::vector<DistanceHit> found(&arena);
    for (size_t i = 0; i < count; ++i) {
        if (!valid[i]) continue;
        const PointDistanceInput& input = inputs[i];
        found.clear();
        for (const Candidate& c : candidates) {
            if (!Intersect(c.leaf->volume, boxes[i])) continue;
            if (!input.IgnoredEntity.IsNull() && c.body->Entity == input.IgnoredEntity) continue;
            if (BodyMayAccept(*c.body, input.Filter)) DistanceAgainst(*c.body, input, found);
        }
        AppendClosestPerEntity(found, hits[i]);
    }
}

bool CastColliderAgainstBody(const RigidBody& body, const ColliderCastInput& input, IColliderCastCollector& collector) {
    Sweep sweep;
    if (!MakeSweep(input, sweep)) return false;
    return CastSweep(sweep, collector, [&body](const float3&, const float3&, auto&& visit) { visit(body); });
}

bool SphereCastAgainstBody(const RigidBody& body, const float3& center, float radius, const float3& direction, float maxDistance,
                           IColliderCastCollector& collector, CollisionFilter filter, QueryInteraction interaction) {
    if (!(radius > 0.0f) || !IsFinite(radius)) return false;
    const btSphereShape sphere(radius);
    Sweep sweep;
    if (!MakeSimpleSweep(sphere, center, glm::quat(1, 0, 0, 0), direction, maxDistance, filter, interaction, sweep)) return false;
    return CastSweep(sweep, collector, [&body](const float3&, const float3&, auto&& visit) { visit(body); });
}

}  // namespace bm
