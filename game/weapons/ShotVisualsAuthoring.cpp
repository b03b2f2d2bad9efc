// Baking of the tracer and beam settings into BulletShotVisuals and LazerShotVisuals.
#include "game/weapons/ShotVisualsAuthoring.h"

#include "engine/content/Baker.h"
#include "engine/content/ContentFields.h"
#include "engine/ecs/Transforms.h"
#include "game/weapons/ShotVisuals.h"

#include <vector>

namespace game {

namespace {

// Turns authored tracer and beam fields into their components. Both Bake functions start from a
// default-built component and pass its own values as fallbacks, so the numeric defaults live in
// ShotVisuals.h. The spark colour is the exception: this helper takes the first three numbers of
// the list, so 0, 0, 1, 0.5 gives blue, and a list of fewer than three gives red.
bm::float3 ReadSparksColor(bm::ContentFields& f) {
    const std::vector<float> c = f.FloatList("HitSparksColor");
    return c.size() >= 3 ? bm::float3(c[0], c[1], c[2]) : bm::float3(1.0f, 0.0f, 0.0f);
}

}  // namespace

void BulletShotVisualsAuthoring::Bake(bm::Baker& baker) {
    bm::ContentFields& f = baker.Fields();
    const bm::Entity entity = baker.GetEntity(bm::TransformUsage::Dynamic);
    BulletShotVisuals v;
    v.HitVisualsPrefab = baker.GetEntity("HitVisualsPrefab", bm::TransformUsage::Dynamic);
    // The content key differs from the field's name; existing content relies on this spelling.
    v.MuzzleVisualsPrefab = baker.GetEntity("MuzzleFlashVisualsPrefab", bm::TransformUsage::Dynamic);
    v.Speed = f.Float("Speed", v.Speed);
    v.StretchFromSpeed = f.Float("StretchFromSpeed", v.StretchFromSpeed);
    v.MaxStretch = f.Float("MaxStretch", v.MaxStretch);
    v.HitSparksSize = f.Float("HitSparksSize", v.HitSparksSize);
    v.HitSparksSpeed = f.Float("HitSparksSpeed", v.HitSparksSpeed);
    v.HitSparksLifetime = f.Float("HitSparksLifetime", v.HitSparksLifetime);
    v.HitSparksColor = ReadSparksColor(f);
    v.InstantHit = f.Bool("InstantHit", v.InstantHit);
    baker.AddComponent(entity, v);
}

void LazerShotVisualsAuthoring::Bake(bm::Baker& baker) {
    bm::ContentFields& f = baker.Fields();
    const bm::Entity entity = baker.GetEntity(bm::TransformUsage::Dynamic);
    LazerShotVisuals v;
    // The key is spelled Lifetime, the field LifeTime.
    v.LifeTime = f.Float("Lifetime", v.LifeTime);
    v.Width = f.Float("Width", v.Width);
    v.HitSparksSize = f.Float("HitSparksSize", v.HitSparksSize);
    v.HitSparksSpeed = f.Float("HitSparksSpeed", v.HitSparksSpeed);
    v.HitSparksLifetime = f.Float("HitSparksLifetime", v.HitSparksLifetime);
    v.HitSparksColor = ReadSparksColor(f);
    baker.AddComponent(entity, v);
    // Only the beam gets this matrix; its StartingScale holds a separate value for each axis.
    baker.AddComponent(entity, bm::PostTransformMatrix{});
}

}  // namespace game
