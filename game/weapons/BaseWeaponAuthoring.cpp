// Baking of BaseWeaponAuthoring into a weapon's common components.
#include "game/weapons/BaseWeaponAuthoring.h"

#include "engine/content/Baker.h"
#include "engine/content/ContentFields.h"
#include "game/weapons/WeaponAudioComponent.h"
#include "game/weapons/WeaponControl.h"
#include "game/weapons/WeaponOwner.h"
#include "game/weapons/WeaponProjectileEvent.h"
#include "game/weapons/WeaponShotIgnoredEntity.h"
#include "game/weapons/WeaponShotSimulationOriginOverride.h"

#include <nlohmann/json.hpp>

#include <optional>

namespace game {

namespace {

// A nested record of the authoring component, read with its own field paths for errors.
std::optional<bm::ContentFields> Nested(bm::Baker& baker, const char* name) {
    const nlohmann::json* raw = baker.Fields().Raw(name);
    // An absent record and an explicit null are treated alike, and the callers then keep their
    // defaults.
    if (raw == nullptr || raw->is_null()) return std::nullopt;
    // The copied location gets the record's own path as prefix, so an error inside it points to
    // the nested field, while the diagnostics stay the baker's and collect everything in one
    // place.
    bm::ContentLocation location = baker.Fields().Location();
    location.fieldPrefix = baker.Fields().FieldPath(name);
    return bm::ContentFields(*raw, location, baker.Fields().Diagnostics());
}

// Reads a quaternion as a plain list of numbers. A missing field quietly gives the fallback; a
// list of the wrong length, such as [0, 0, 1], reports an error and gives the fallback too, so
// baking carries on and can report further problems.
bm::float4 Float4(bm::ContentFields& fields, const char* name, const bm::float4& fallback) {
    if (!fields.Has(name)) return fallback;
    const std::vector<float> v = fields.FloatList(name);
    if (v.size() != 4) {
        fields.Error(name, "must be four numbers (x, y, z, w)");
        return fallback;
    }
    return bm::float4(v[0], v[1], v[2], v[3]);
}

// Starts from the defaults and passes each current value as the fallback of its own read, so
// content needs to list only the fields it changes. A new field has to be added here as well as to
// the record, or its content value is ignored.
WeaponVisualFeedback::Authoring ReadVisualFeedback(bm::Baker& baker) {
    WeaponVisualFeedback::Authoring a = WeaponVisualFeedback::Authoring::GetDefault();
    std::optional<bm::ContentFields> f = Nested(baker, "VisualFeedback");
    if (!f) return a;
    a.EnableBobbing = f->Bool("EnableBobbing", a.EnableBobbing);
    a.WeaponBobHAmount = f->Float("WeaponBobHAmount", a.WeaponBobHAmount);
    a.WeaponBobVAmount = f->Float("WeaponBobVAmount", a.WeaponBobVAmount);
    a.WeaponBobFrequency = f->Float("WeaponBobFrequency", a.WeaponBobFrequency);
    a.WeaponBobSharpness = f->Float("WeaponBobSharpness", a.WeaponBobSharpness);
    a.WeaponBobAimRatio = f->Float("WeaponBobAimRatio", a.WeaponBobAimRatio);
    a.EnableRecoil = f->Bool("EnableRecoil", a.EnableRecoil);
    a.RecoilStrength = f->Float("RecoilStrength", a.RecoilStrength);
    a.RecoilMaxDistance = f->Float("RecoilMaxDistance", a.RecoilMaxDistance);
    a.RecoilSharpness = f->Float("RecoilSharpness", a.RecoilSharpness);
    a.RecoilRestitutionSharpness = f->Float("RecoilRestitutionSharpness", a.RecoilRestitutionSharpness);
    a.AimFOVRatio = f->Float("AimFOVRatio", a.AimFOVRatio);
    a.AimFOVSharpness = f->Float("AimFOVSharpness", a.AimFOVSharpness);
    a.LookSensitivityMultiplierWhileAiming =
        f->Float("LookSensitivityMultiplierWhileAiming", a.LookSensitivityMultiplierWhileAiming);
    a.EnableFOVKick = f->Bool("EnableFOVKick", a.EnableFOVKick);
    a.RecoilFOVKick = f->Float("RecoilFOVKick", a.RecoilFOVKick);
    a.RecoilMaxFOVKick = f->Float("RecoilMaxFOVKick", a.RecoilMaxFOVKick);
    a.RecoilFOVKickSharpness = f->Float("RecoilFOVKickSharpness", a.RecoilFOVKickSharpness);
    a.RecoilFOVKickRestitutionSharpness =
        f->Float("RecoilFOVKickRestitutionSharpness", a.RecoilFOVKickRestitutionSharpness);
    // Has to stay after the last read, since a field read below it would still count as unread
    // here.
    f->WarnUnread();
    return a;
}

// Works like ReadVisualFeedback, with the defaults as fallbacks. Positions and scales are three
// numbers each; rotations go through Float4 and need four, in the order x, y, z, w.
WeaponIk::Authoring ReadIk(bm::Baker& baker) {
    WeaponIk::Authoring a = WeaponIk::Authoring::GetDefault();
    std::optional<bm::ContentFields> f = Nested(baker, "defaultIK");
    if (!f) return a;
    a.RightHandTargetPosition = f->Float3("RightHandTargetPosition", a.RightHandTargetPosition);
    a.RightHandTargetRotation = Float4(*f, "RightHandTargetRotation", a.RightHandTargetRotation);
    a.RightHandTargetScale = f->Float3("RightHandTargetScale", a.RightHandTargetScale);
    a.RightHandHintPosition = f->Float3("RightHandHintPosition", a.RightHandHintPosition);
    a.RightHandHintRotation = Float4(*f, "RightHandHintRotation", a.RightHandHintRotation);
    a.RightHandHintScale = f->Float3("RightHandHintScale", a.RightHandHintScale);
    a.LeftHandTargetPosition = f->Float3("LeftHandTargetPosition", a.LeftHandTargetPosition);
    a.LeftHandTargetRotation = Float4(*f, "LeftHandTargetRotation", a.LeftHandTargetRotation);
    a.LeftHandTargetScale = f->Float3("LeftHandTargetScale", a.LeftHandTargetScale);
    a.LeftHandHintPosition = f->Float3("LeftHandHintPosition", a.LeftHandHintPosition);
    a.LeftHandHintRotation = Float4(*f, "LeftHandHintRotation", a.LeftHandHintRotation);
    a.LeftHandHintScale = f->Float3("LeftHandHintScale", a.LeftHandHintScale);
    f->WarnUnread();
    return a;
}

}  // namespace

// Sets only the tuning and the magazine; fields not assigned here keep the initial values of
// BaseWeapon. Tuning isn't replicated, so each world depends on the values baked here.
BaseWeapon BaseWeaponAuthoring::Baked(const bm::Entity shotOrigin) const {
    BaseWeapon w;
    w.ShotOrigin = shotOrigin;
    w.Automatic = Automatic;
    w.DelayBetweenShots = DelayBetweenShots;
    // Content gives the spread in degrees while the firing job passes radians on: 2 degrees become
    // about 0.0349.
    w.SpreadRadians = SpreadDegrees * kDegreesToRadians;
    w.ProjectilesPerShot = ProjectilesPerShot;
    w.IsGrenade = IsGrenade;
    w.BulletCount = BulletCount;
    // Starting full also means a reload request does nothing until a shot is fired. With a
    // BulletCount of 0 the weapon starts with nothing to fire.
    w.CurrentBulletCount = BulletCount;
    w.ReloadTimeDuration = ReloadTimeDuration;
    return w;
}

// Reads all fields into a local authoring value first, then converts it and attaches the results
// to the weapon entity.
void BaseWeaponAuthoring::Baker::Bake(bm::Baker& baker) {
    bm::ContentFields& f = baker.Fields();
    BaseWeaponAuthoring a;
    // The initializers of the struct serve as fallbacks. A template that leaves out
    // DelayBetweenShots gets 0, and the firing job never fires such a weapon.
    a.Automatic = f.Bool("Automatic", a.Automatic);
    a.DelayBetweenShots = f.Float("DelayBetweenShots", a.DelayBetweenShots);
    a.SpreadDegrees = f.Float("SpreadDegrees", a.SpreadDegrees);
    a.ProjectilesPerShot = f.Int("ProjectilesPerShot", a.ProjectilesPerShot);
    a.BulletCount = f.UInt("BulletCount", a.BulletCount);
    a.ReloadTimeDuration = f.Float("ReloadTimeDuration", a.ReloadTimeDuration);
    a.IsGrenade = f.Bool("IsGrenade", a.IsGrenade);
    a.VisualFeedback = ReadVisualFeedback(baker);
    a.defaultIK = ReadIk(baker);

    const bm::Entity entity = baker.GetEntity(bm::TransformUsage::Dynamic);
    // The muzzle is an entity of its own, because the firing job looks up its transform at the
    // moment of a shot instead of using a baked position.
    const bm::Entity shotOrigin = baker.GetEntity("ShotOrigin", bm::TransformUsage::Dynamic);
    baker.AddComponent(entity, a.Baked(shotOrigin));
    baker.AddComponent(entity, WeaponVisualFeedback(a.VisualFeedback));
    // These start out empty but have to be present: the firing job takes the control, the origin
    // override and the event buffer as arguments and adds none of them itself.
    baker.AddComponent(entity, WeaponControl{});
    baker.AddComponent(entity, WeaponOwner{});
    baker.AddComponent(entity, WeaponShotSimulationOriginOverride{});
    baker.AddBuffer<WeaponShotIgnoredEntity>(entity);
    baker.AddBuffer<WeaponProjectileEvent>(entity);
    baker.AddComponent(entity, WeaponAudioComponent{entity});
    baker.AddComponent(entity, WeaponIk(a.defaultIK));
}

}  // namespace game
