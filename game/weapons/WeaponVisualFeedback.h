// Settings of a weapon's bob, recoil, aiming field of view and field-of-view kick, read by the
// client's weapon feedback on the holding character.
#pragma once

#include "engine/ecs/TypeDescription.h"

namespace game {

// Carries one weapon's feedback tuning in two forms: a nested record with working defaults and the
// component that is built from it. The constructor copies the record field by field without
// scaling or checking, so limits are applied where the values are used. A default-constructed
// component has its switches off and its numbers at zero, so tuning comes in only through a
// record. The values stay local to each world, since none of them is replicated.
struct WeaponVisualFeedback {
    // The editor-side record; its flags read Enable... where the component's read Is...Enabled.
    struct Authoring {
        // The switches for bob, recoil and kick are independent and start off; the feedback step
        // skips the motion whose switch is off. The aiming field of view has no switch.
        bool EnableBobbing = false;
        // Sideways reach at top speed: 0.08 swings the weapon between -0.08 and 0.08.
        float WeaponBobHAmount = 0.08f;
        // Full height of the rise, not a swing around rest: 0.06 moves the weapon between 0 and
        // 0.06.
        float WeaponBobVAmount = 0.06f;
        // Multiplied by elapsed seconds inside a sine, so it is in radians per second: 10 gives a
        // sideways cycle of about 0.63 s and a vertical one of half that.
        float WeaponBobFrequency = 10.0f;
        float WeaponBobSharpness = 10.0f;
        float WeaponBobAimRatio = 0.25f;
        bool EnableRecoil = false;
        // Added for each shot and then capped by RecoilMaxDistance, so with these defaults a
        // single shot already asks for the full 0.5.
        float RecoilStrength = 1.0f;
        float RecoilMaxDistance = 0.5f;
        // Used while the weapon is driven back; RecoilRestitutionSharpness takes over for the
        // return to rest.
        float RecoilSharpness = 100.0f;
        float RecoilRestitutionSharpness = 5.0f;
        // Factor on the camera's base field of view: a base of 60 becomes 30 while aiming.
        float AimFOVRatio = 0.5f;
        float AimFOVSharpness = 10.0f;
        float LookSensitivityMultiplierWhileAiming = 0.7f;
        bool EnableFOVKick = false;
        float RecoilFOVKick = 10.0f;
        float RecoilMaxFOVKick = 10.0f;
        float RecoilFOVKickSharpness = 150.0f;
        float RecoilFOVKickRestitutionSharpness = 15.0f;

        static Authoring GetDefault() { return Authoring{}; }
    };

    WeaponVisualFeedback() = default;
    // Two switches change name on the way, EnableBobbing to IsBobbingEnabled and EnableRecoil to
    // IsRecoilEnabled, while EnableFOVKick keeps its own.
    explicit WeaponVisualFeedback(const Authoring& a)
        : IsBobbingEnabled(a.EnableBobbing),
          WeaponBobHAmount(a.WeaponBobHAmount),
          WeaponBobVAmount(a.WeaponBobVAmount),
          WeaponBobFrequency(a.WeaponBobFrequency),
          WeaponBobSharpness(a.WeaponBobSharpness),
          WeaponBobAimRatio(a.WeaponBobAimRatio),
          IsRecoilEnabled(a.EnableRecoil),
          RecoilStrength(a.RecoilStrength),
          RecoilMaxDistance(a.RecoilMaxDistance),
          RecoilSharpness(a.RecoilSharpness),
          RecoilRestitutionSharpness(a.RecoilRestitutionSharpness),
          AimFOVRatio(a.AimFOVRatio),
          AimFOVSharpness(a.AimFOVSharpness),
          LookSensitivityMultiplierWhileAiming(a.LookSensitivityMultiplierWhileAiming),
          EnableFOVKick(a.EnableFOVKick),
          RecoilFOVKick(a.RecoilFOVKick),
          RecoilMaxFOVKick(a.RecoilMaxFOVKick),
          RecoilFOVKickSharpness(a.RecoilFOVKickSharpness),
          RecoilFOVKickRestitutionSharpness(a.RecoilFOVKickRestitutionSharpness) {}

    bool IsBobbingEnabled = false;
    float WeaponBobHAmount = 0.0f;
    float WeaponBobVAmount = 0.0f;
    float WeaponBobFrequency = 0.0f;
    float WeaponBobSharpness = 0.0f;
    float WeaponBobAimRatio = 0.0f;
    bool IsRecoilEnabled = false;
    float RecoilStrength = 0.0f;
    float RecoilMaxDistance = 0.0f;
    float RecoilSharpness = 0.0f;
    float RecoilRestitutionSharpness = 0.0f;
    float AimFOVRatio = 0.0f;
    float AimFOVSharpness = 0.0f;
    float LookSensitivityMultiplierWhileAiming = 0.0f;
    bool EnableFOVKick = false;
    float RecoilFOVKick = 0.0f;
    float RecoilMaxFOVKick = 0.0f;
    float RecoilFOVKickSharpness = 0.0f;
    float RecoilFOVKickRestitutionSharpness = 0.0f;
};

BM_COMPONENT(WeaponVisualFeedback,
             BM_FIELD(IsBobbingEnabled, bm::DontReplicate()),
             BM_FIELD(WeaponBobHAmount, bm::DontReplicate()),
             BM_FIELD(WeaponBobVAmount, bm::DontReplicate()),
             BM_FIELD(WeaponBobFrequency, bm::DontReplicate()),
             BM_FIELD(WeaponBobSharpness, bm::DontReplicate()),
             BM_FIELD(WeaponBobAimRatio, bm::DontReplicate()),
             BM_FIELD(IsRecoilEnabled, bm::DontReplicate()),
             BM_FIELD(RecoilStrength, bm::DontReplicate()),
             BM_FIELD(RecoilMaxDistance, bm::DontReplicate()),
             BM_FIELD(RecoilSharpness, bm::DontReplicate()),
             BM_FIELD(RecoilRestitutionSharpness, bm::DontReplicate()),
             BM_FIELD(AimFOVRatio, bm::DontReplicate()),
             BM_FIELD(AimFOVSharpness, bm::DontReplicate()),
             BM_FIELD(LookSensitivityMultiplierWhileAiming, bm::DontReplicate()),
             BM_FIELD(EnableFOVKick, bm::DontReplicate()),
             BM_FIELD(RecoilFOVKick, bm::DontReplicate()),
             BM_FIELD(RecoilMaxFOVKick, bm::DontReplicate()),
             BM_FIELD(RecoilFOVKickSharpness, bm::DontReplicate()),
             BM_FIELD(RecoilFOVKickRestitutionSharpness, bm::DontReplicate()));

}  // namespace game
