// The two animated shot visuals of raycast weapons: a bullet tracer that flies from the muzzle
// to the end point, and a laser beam that spans the shot at once and narrows away.
#pragma once

#include "engine/ecs/Entity.h"
#include "engine/ecs/TypeDescription.h"
#include "engine/math/Math.h"

namespace game {

// Holds, for each of the two shot visuals, its baked settings next to the running state of a
// single shot. The Bake functions of ShotVisualsAuthoring.cpp fill the settings; IsInitialized and
// DistanceTraveled here, and StartTime, StartingScale and HasInitialized in the beam, are not
// authored and start at zero or false. No field is replicated, so this state stays local to its
// world.
struct BulletShotVisuals {
    bm::Entity HitVisualsPrefab;
    bm::Entity MuzzleVisualsPrefab;
    // The initializers of the numeric settings are also the bake's fallbacks, so changing 10 here
    // changes tracers that author no Speed.
    float Speed = 10.0f;
    float StretchFromSpeed = 1.0f;
    float MaxStretch = 1.0f;
    float HitSparksSize = 1.0f;
    float HitSparksLifetime = 1.0f;
    float HitSparksSpeed = 1.0f;
    // The bake overwrites this with its own fallback, also red; change both together.
    bm::float3 HitSparksColor{1.0f, 0.0f, 0.0f};
    bool IsInitialized = false;
    float DistanceTraveled = 0.0f;
    // A setting read from content, although it stands after the running state.
    bool InstantHit = false;
};
BM_COMPONENT(BulletShotVisuals, BM_FIELD(HitVisualsPrefab, bm::DontReplicate()), BM_FIELD(MuzzleVisualsPrefab, bm::DontReplicate()),
             BM_FIELD(Speed, bm::DontReplicate()), BM_FIELD(StretchFromSpeed, bm::DontReplicate()),
             BM_FIELD(MaxStretch, bm::DontReplicate()), BM_FIELD(HitSparksSize, bm::DontReplicate()),
             BM_FIELD(HitSparksLifetime, bm::DontReplicate()), BM_FIELD(HitSparksSpeed, bm::DontReplicate()),
             BM_FIELD(HitSparksColor, bm::DontReplicate()), BM_FIELD(IsInitialized, bm::DontReplicate()),
             BM_FIELD(DistanceTraveled, bm::DontReplicate()), BM_FIELD(InstantHit, bm::DontReplicate()));

// Shares the hit-spark settings with the tracer but has no muzzle effect or speed.
struct LazerShotVisuals {
    bm::Entity HitVisualsPrefab;
    float LifeTime = 1.0f;
    float Width = 1.0f;
    float HitSparksSize = 1.0f;
    float HitSparksLifetime = 1.0f;
    float HitSparksSpeed = 1.0f;
    bm::float3 HitSparksColor{1.0f, 0.0f, 0.0f};
    float StartTime = 0.0f;
    bm::float3 StartingScale{0.0f};
    bool HasInitialized = false;
};
BM_COMPONENT(LazerShotVisuals, BM_FIELD(HitVisualsPrefab, bm::DontReplicate()), BM_FIELD(LifeTime, bm::DontReplicate()),
             BM_FIELD(Width, bm::DontReplicate()), BM_FIELD(HitSparksSize, bm::DontReplicate()),
             BM_FIELD(HitSparksLifetime, bm::DontReplicate()), BM_FIELD(HitSparksSpeed, bm::DontReplicate()),
             BM_FIELD(HitSparksColor, bm::DontReplicate()), BM_FIELD(StartTime, bm::DontReplicate()),
             BM_FIELD(StartingScale, bm::DontReplicate()), BM_FIELD(HasInitialized, bm::DontReplicate()));

}  // namespace game
