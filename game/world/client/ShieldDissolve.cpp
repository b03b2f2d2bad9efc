// The shield's dissolve and switch effects, stepped once per frame.
#include "game/world/client/ShieldDissolve.h"

#include "engine/core/Log.h"
#include "engine/render/MaterialProperties.h"
#include "engine/scene/SceneFields.h"
#include "engine/scene/SceneObject.h"
#include "game/world/SceneColor.h"

#include <algorithm>

namespace game {

namespace Shield = bm::MaterialProperty;

// Two mouse buttons each start a timed effect that animates float properties in the shield
// material's defaults. Update looks for new presses and, while routine_ holds a value, advances
// that effect by one frame instead of starting another. A dissolve goes from Hold to Lower; a
// switch goes through Blend, Pause and ShowVfx. isDissolving is raised with either effect and
// cleared by Finish, and presses made in between are dropped, not queued.
void ShieldDissolve::ReadFields(bm::SceneFields& fields) {
    if (fields.Has("shieldMaterial")) {
        ownMaterial_.emplace();
        ownMaterial_->BaseColor = ReadSceneColor(fields, "shieldMaterial", ownMaterial_->BaseColor);
        // The pointer aims into this object's own optional, so the inline material lives as long
        // as the behaviour does. Without the field, a material assigned from code stays in place.
        shieldMaterial = &*ownMaterial_;
    }
    if (fields.Has("dissolveVFX")) dissolveVFX = fields.Object("dissolveVFX");
    if (fields.Has("rightClickVFX")) rightClickVFX = fields.Object("rightClickVFX");
    rightClickVFXDuration = fields.Float("rightClickVFXDuration", rightClickVFXDuration);
    originalDissolveValue = fields.Float("originalDissolveValue", originalDissolveValue);
    originalSizeValue = fields.Float("originalSizeValue", originalSizeValue);
    originalFadeValue = fields.Float("originalFadeValue", originalFadeValue);
    originalSwitchValue = fields.Float("originalSwitchValue", originalSwitchValue);
}

void ShieldDissolve::SetFloat(bm::PropertyId id, float value) {
    // With no material the write is dropped, so an effect still keeps its timing and shows its
    // object.
    if (shieldMaterial != nullptr) shieldMaterial->Defaults.Set(id, value);
}

float ShieldDissolve::GetFloat(bm::PropertyId id) const {
    return shieldMaterial != nullptr ? shieldMaterial->Defaults.GetFloat(id, 0.0f) : 0.0f;
}

void ShieldDissolve::Show(bm::SceneObject* object, bool shown) {
    if (object != nullptr) object->SetActive(shown);
}

void ShieldDissolve::Start() {
    if (shieldMaterial == nullptr) {
        bm::Log::Error("Shield material not assigned.");
    } else {
        // The configured originals overwrite whatever the material held, so the shield starts from
        // the same values that the switch effect later returns to.
        SetFloat(Shield::Desolve, originalDissolveValue);
        SetFloat(Shield::Fade, originalFadeValue);
        SetFloat(Shield::Size, originalSizeValue);
        SetFloat(Shield::Switch, originalSwitchValue);
    }
    if (dissolveVFX == nullptr) bm::Log::Error("Dissolve VFX not assigned.");
    if (rightClickVFX == nullptr) bm::Log::Error("Right-click VFX not assigned.");
    Show(dissolveVFX, false);
    Show(rightClickVFX, false);
}

// Reports only the change from up to down. It updates wasDown on each call, so it must run once
// per button per frame; a second call in the same frame would miss the press. Without a pointer
// the button reads as up.
bool ShieldDissolve::Pressed(bm::MouseButton button, bool& wasDown) const {
    const bool down = pointer_ != nullptr && pointer_->MouseButtonActuated(button);
    const bool pressed = down && !wasDown;
    wasDown = down;
    return pressed;
}

void ShieldDissolve::Update() {
    // Both edges are tracked every frame, so a button held through an effect is no new press.
    const bool primary = Pressed(bm::MouseButton::Left, primaryDown_);
    const bool secondary = Pressed(bm::MouseButton::Right, secondaryDown_);
    if (routine_) {
        // The frame that finishes an effect returns as well, so the next one can start one frame
        // later at the earliest.
        if (!Step(DeltaTime())) Finish();
        return;
    }
    if (isDissolving) return;
    // When both buttons go down in the same frame the dissolve wins, and the secondary press is
    // used up.
    if (primary) {
        BeginDissolve();
    } else if (secondary) {
        BeginSwitch();
    }
}

void ShieldDissolve::BeginDissolve() {
    isDissolving = true;
    routine_ = Routine{.dissolve = true, .stage = Stage::Hold};
    Show(dissolveVFX, true);
    // The value stays at 1 through the hold; the timer starts counting on the next Update.
    SetFloat(Shield::Desolve, 1.0f);
}

void ShieldDissolve::BeginSwitch() {
    isDissolving = true;
    routine_ = Routine{.dissolve = false, .stage = Stage::Blend};
    SetFloat(Shield::Switch, 1.0f);
    // Read from the material rather than from the originals, so the blend begins at the values now
    // in use and does not jump.
    routine_->startSize = GetFloat(Shield::Size);
    routine_->startFade = GetFloat(Shield::Fade);
    // The first blend step runs in the frame of the press, with the timer at 0, so it writes the
    // start values before any time is added.
    StepSwitchBlend(DeltaTime());
}

void ShieldDissolve::StepSwitchBlend(float deltaTime) {
    Routine& r = *routine_;
    // Halfway, at 0.05 s, b is 0.5: from the default originals, size goes from 0.005 to 0.0525,
    // fade from 5 to 3.5, and the dissolve value is 0.5. The clamp holds the end values if a long
    // frame overshoots.
    const float b = std::clamp(r.timer / kSwitchBlendSeconds, 0.0f, 1.0f);
    SetFloat(Shield::Size, bm::math::lerp(r.startSize, kSwitchSize, b));
    SetFloat(Shield::Fade, bm::math::lerp(r.startFade, kSwitchFade, b));
    SetFloat(Shield::Desolve, 1.0f - b);
    r.timer += deltaTime;
}

// Relies on routine_ being set, which Update checks before calling. On false the caller must run
// Finish, as the routine is not cleared here.
bool ShieldDissolve::Step(float deltaTime) {
    Routine& r = *routine_;
    switch (r.stage) {
        case Stage::Hold:
            r.timer += deltaTime;
            if (r.timer < kDissolveHoldSeconds) return true;
            r.stage = Stage::Lower;
            r.value = 1.0f;
            // The frame that ends the hold also does the first lowering, so no frame is spent on
            // the change of stage.
            [[fallthrough]];
        case Stage::Lower:
            // Falls by 1 per second, so lowering takes about one second and the whole dissolve
            // about three.
            r.value -= deltaTime;
            if (r.value > 0.0f) {
                SetFloat(Shield::Desolve, r.value);
                return true;
            }
            SetFloat(Shield::Desolve, 0.0f);
            Show(dissolveVFX, false);
            // Returns directly, so the restore after the switch statement belongs to the switch
            // effect alone.
            return false;
        case Stage::Blend:
            if (r.timer < kSwitchBlendSeconds) {
                StepSwitchBlend(deltaTime);
                return true;
            }
            SetFloat(Shield::Size, kSwitchSize);
            SetFloat(Shield::Fade, kSwitchFade);
            SetFloat(Shield::Desolve, 0.0f);
            SetFloat(Shield::Size, originalSizeValue);
            SetFloat(Shield::Fade, originalFadeValue);
            r.stage = Stage::Pause;
            r.timer = 0.0f;
            return true;
        case Stage::Pause:
            r.timer += deltaTime;
            if (r.timer < kSwitchPauseSeconds) return true;
            // With no object to show, the last stage is skipped and the restore follows at once.
            if (rightClickVFX == nullptr) break;
            Show(rightClickVFX, true);
            r.stage = Stage::ShowVfx;
            r.timer = 0.0f;
            return true;
        case Stage::ShowVfx:
            r.timer += deltaTime;
            if (r.timer < rightClickVFXDuration) return true;
            Show(rightClickVFX, false);
            break;
    }
    // Reached through the breaks above. The switch property has been 1 since the press, about 1.2
    // s with the default durations.
    SetFloat(Shield::Desolve, originalDissolveValue);
    SetFloat(Shield::Switch, originalSwitchValue);
    return false;
}

void ShieldDissolve::Finish() {
    // The two are cleared together: a leftover isDissolving would keep Update from starting
    // another effect.
    routine_.reset();
    isDissolving = false;
}

}  // namespace game
