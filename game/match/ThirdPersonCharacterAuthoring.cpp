// Baking of a character template: the body, the character's tuning and links, and its zeroed
// match, weapon and presentation state.
#include "game/match/ThirdPersonCharacterAuthoring.h"

#include "engine/character/CharacterBaking.h"
#include "engine/content/Baker.h"
#include "game/match/PlayerFinisherState.h"
#include "game/player/PlayerScore.h"
#include "game/match/ServerGameSystem.h"
#include "game/player/AimAssist.h"
#include "game/player/CharacterVisualEntityBuffer.h"
#include "game/player/CharacterWeaponVisualFeedback.h"
#include "game/player/MaterialEntityBuffer.h"
#include "game/player/OwningPlayer.h"
#include "game/player/PlayerAudioComponent.h"
#include "game/player/PlayerStateHolder.h"
#include "game/player/ThirdPersonCharacterControl.h"
#include "game/weapons/ActiveWeapon.h"

#include <vector>

namespace game {

namespace {

// Reads the nested StepAndSlopeHandling object. When the key is absent or null the whole fallback
// is returned; otherwise each field falls back by itself, so content that gives only MaxStepHeight
// changes that one value and takes the other seven from the fallback.
bm::StepAndSlopeParameters ReadStepAndSlope(bm::Baker& baker, const bm::StepAndSlopeParameters& fallback) {
    const nlohmann::json* raw = baker.Fields().Raw("StepAndSlopeHandling");
    if (raw == nullptr || raw->is_null()) return fallback;
    bm::ContentLocation location = baker.Fields().Location();
    // The nested reader gets the full path of the object as its prefix and shares the outer
    // diagnostics, so a message about a field in here names its place inside the template rather
    // than a bare key.
    location.fieldPrefix = baker.Fields().FieldPath("StepAndSlopeHandling");
    bm::ContentFields fields(*raw, location, baker.Fields().Diagnostics());
    bm::StepAndSlopeParameters p;
    p.HandleSteps = fields.Bool("HandleSteps", fallback.HandleSteps);
    p.MaxStepHeight = fields.Float("MaxStepHeight", fallback.MaxStepHeight);
    p.ExtraStepCheckDistance = fields.Float("ExtraStepCheckDistance", fallback.ExtraStepCheckDistance);
    p.StepGroundingCheckWidth = fields.Float("StepGroundingCheckWidth", fallback.StepGroundingCheckWidth);
    p.PreventGroundingOnSlopeChange = fields.Bool("PreventGroundingOnSlopeChange", fallback.PreventGroundingOnSlopeChange);
    p.LimitDownwardSlopeChange = fields.Bool("LimitDownwardSlopeChange", fallback.LimitDownwardSlopeChange);
    p.MaxDownwardSlopeChangeDegrees = fields.Float("MaxDownwardSlopeChangeDegrees", fallback.MaxDownwardSlopeChangeDegrees);
    p.ConstrainVelocityToGroundPlane =
        fields.Bool("ConstrainVelocityToGroundPlane", fallback.ConstrainVelocityToGroundPlane);
    // Must stay after the last read: it reports the keys that nothing has asked for yet, so a
    // field read below this line would be reported although it is used.
    fields.WarnUnread();
    return p;
}

}  // namespace

// Sets only the values that differ from the component's own initializers or are worth stating.
// AirDrag, StepAndSlopeHandling, CharacterAimOffset and the two camera heights are not set here
// and keep the initializers, which Bake then uses as their fallbacks.
ThirdPersonCharacterComponent ThirdPersonCharacterAuthoring::Defaults() {
    ThirdPersonCharacterComponent c;
    c.RotationSharpness = 25.0f;
    c.GroundMaxSpeed = 10.0f;
    c.GroundedMovementSharpness = 15.0f;
    c.AirAcceleration = 50.0f;
    c.AirMaxSpeed = 10.0f;
    c.JumpSpeed = 10.0f;
    c.Gravity = {0.0f, -30.0f, 0.0f};
    c.PreventAirAccelerationAgainstUngroundedHits = true;
    // Also scales the animator's Speed parameter while sprinting: a move of length 1 gives 1 * 2 =
    // 2, above the 1.0 to 1.7 of an unsprinted walk with a move length of up to 1.
    c.SprintSpeedMultiplier = 2.0f;
    c.CrouchSpeedMultiplier = 0.5f;
    c.AirDecendValue = 0.5f;
    c.DashSpeed = 20.0f;
    c.DashDuration = 0.25f;
    c.DashCoolDownTime = 4.0f;
    c.SlideSpeed = 10.0f;
    c.SlideDuration = 0.25f;
    c.SlideCoolDownTime = 4.0f;
    c.ClimbDuration = 0.25f;
    c.ClimbSpeed = 5.0f;
    c.heightTolerance = 0.5f;
    return c;
}

// Works in three stages: read the tuning and resolve the links into one local component, bake the
// kinematic body, then add the components and buffers. The strings are the keys of the content,
// odd spellings and lower-case initials included; changing one makes existing templates fall back
// to the default for that field.
void ThirdPersonCharacterAuthoring::Baker::Bake(bm::Baker& baker) {
    bm::ContentFields& f = baker.Fields();
    const ThirdPersonCharacterComponent d = Defaults();
    const bm::Entity entity = baker.GetEntity(bm::TransformUsage::Dynamic);

    // Starts from the component's initializers, not from Defaults(). A tuning field added to the
    // component and to Defaults() therefore has no effect on a baked character until it is also
    // read here.
    ThirdPersonCharacterComponent c;
    c.RotationSharpness = f.Float("RotationSharpness", d.RotationSharpness);
    c.GroundMaxSpeed = f.Float("GroundMaxSpeed", d.GroundMaxSpeed);
    c.GroundedMovementSharpness = f.Float("GroundedMovementSharpness", d.GroundedMovementSharpness);
    c.AirAcceleration = f.Float("AirAcceleration", d.AirAcceleration);
    c.AirMaxSpeed = f.Float("AirMaxSpeed", d.AirMaxSpeed);
    c.AirDrag = f.Float("AirDrag", d.AirDrag);
    c.JumpSpeed = f.Float("JumpSpeed", d.JumpSpeed);
    c.Gravity = f.Float3("Gravity", d.Gravity);
    c.PreventAirAccelerationAgainstUngroundedHits =
        f.Bool("PreventAirAccelerationAgainstUngroundedHits", d.PreventAirAccelerationAgainstUngroundedHits);
    // A nested object rather than a single value, so it goes through the helper, which applies the
    // defaults field by field.
    c.StepAndSlopeHandling = ReadStepAndSlope(baker, d.StepAndSlopeHandling);
    c.SprintSpeedMultiplier = f.Float("SprintSpeedMultiplier", d.SprintSpeedMultiplier);
    c.CrouchSpeedMultiplier = f.Float("CrouchSpeedMultiplier", d.CrouchSpeedMultiplier);
    c.CharacterAimOffset = f.Float3("CharacterAimOffset", d.CharacterAimOffset);
    c.AirDecendValue = f.Float("AirDecendValue", d.AirDecendValue);
    c.DashSpeed = f.Float("DashSpeed", d.DashSpeed);
    c.DashDuration = f.Float("DashDuration", d.DashDuration);
    c.DashCoolDownTime = f.Float("DashCoolDownTime", d.DashCoolDownTime);
    c.SlideSpeed = f.Float("SlideSpeed", d.SlideSpeed);
    c.SlideDuration = f.Float("SlideDuration", d.SlideDuration);
    c.SlideCoolDownTime = f.Float("SlideCoolDownTime", d.SlideCoolDownTime);
    c.ClimbDuration = f.Float("ClimbDuration", d.ClimbDuration);
    c.ClimbSpeed = f.Float("ClimbSpeed", d.ClimbSpeed);
    c.heightTolerance = f.Float("heightTolerance", d.heightTolerance);
    c.StandingCameraYValue = f.Float("StandingCameraYValue", d.StandingCameraYValue);
    c.CrouchCameraYValue = f.Float("CrouchCameraYValue", d.CrouchCameraYValue);

    // Each link names an authoring field and yields the entity of the object it refers to. Dynamic
    // usage is asked for all of them, as for the character itself. The lambda holds the baker by
    // reference and must not outlive this call.
    const auto link = [&baker](const char* field) { return baker.GetEntity(field, bm::TransformUsage::Dynamic); };
    c.ViewEntity = link("ViewObject");
    c.NameTagSocketEntity = link("NameTagSocket");
    c.WeaponSocketEntity = link("WeaponSocket");
    c.WeaponSocketSprintEntity = link("WeaponSocketSprint");
    c.WeaponAnimationSocketEntity = link("WeaponAnimationSocket");
    c.DeathVFX = link("DeathVFX");
    c.DeathVFXSpawnPoint = link("DeathVFXSpawnPoint");
    c.AnimatorTargetPoint = link("AnimatorTargetPoint");
    c.RightHandTwoBoneIK = link("RightHandTwoBoneIK");
    c.LeftHandTwoBoneIK = link("LeftHandTwoBoneIK");
    c.LeftHandTwoBoneIKTarget = link("LeftHandTwoBoneIKTarget");
    c.RightHandTwoBoneIKTarget = link("RightHandTwoBoneIKTarget");
    c.LeftHandTwoBoneIKHint = link("LeftHandTwoBoneIKHint");
    c.RightHandTwoBoneIKHint = link("RightHandTwoBoneIKHint");
    c.HipsAimIK = link("HipsAimIK");
    c.RightHandAimIK = link("RightHandAimIK");
    // The key ends in Ref although the member does not, so the two names cannot be derived from
    // each other.
    c.HealParticlePrefab = link("HealParticlePrefabRef");
    const std::vector<bm::Entity> looks = baker.GetEntities("playerVisualRenderer", bm::TransformUsage::Dynamic);

    // The character package's part: the kinematic body and the pose it steps at the fixed rate.
    bm::BakeCharacter(baker, entity, bm::ReadCharacterProperties(baker, "CharacterProperties", bm::CharacterProperties{}));

    // Added only now that every tuning value and link above has been filled in.
    baker.AddComponent(entity, c);
    // The animation system's query asks for this component and for PlayerFinisherState below. A
    // character baked without either would not match it, and its animator parameters would not be
    // written.
    baker.AddComponent(entity, ThirdPersonCharacterControl{});
    baker.AddComponent(entity, OwningPlayer{});
    // ProcessWeaponSwap takes this component by reference, so a character needs one from the
    // start, before any weapon has been assigned.
    baker.AddComponent(entity, ActiveWeapon{});
    baker.AddComponent(entity, CharacterWeaponVisualFeedback{});
    baker.AddComponent(entity, PlayerScore{});
    baker.AddComponent(entity, PlayerFinisherState{});
    // The values are given by position, so reordering the members of AimAssist would change their
    // meaning here without necessarily failing to compile. The entity member starts as Null.
    baker.AddComponent(entity, AimAssist{100.0f, 0.9f, bm::Entity::Null, 0.01f});
    baker.AddComponent(entity, PlayerStateHolder{});
    // Refers back to the character's own entity.
    baker.AddComponent(entity, PlayerAudioComponent{entity});
    // The player template carries a record of this type too. Bot input takes its NetworkId from
    // the player's record, not from this one.
    baker.AddComponent(entity, ServerGameSystem::BotComponent{});
    baker.AddBuffer<MaterialEntityBuffer>(entity);
    auto visuals = baker.AddBuffer<CharacterVisualEntityBuffer>(entity);
    // Keeps the order of the resolved list; with an empty list the buffer still exists but has no
    // elements.
    for (const bm::Entity look : looks) visuals.Add(CharacterVisualEntityBuffer{look});
}

}  // namespace game
