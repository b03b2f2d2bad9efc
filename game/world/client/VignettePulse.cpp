// The vignette's alpha pulse.
#include "game/world/client/VignettePulse.h"

#include "engine/math/Math.h"
#include "engine/scene/SceneFields.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/UIImage.h"

#include <algorithm>
#include <cmath>

namespace game {

// A phase advanced each frame drives the alpha of a material that belongs to this vignette alone.
// The pulse runs exactly while pulseCoroutine holds a value; Update sets or clears it from
// pulseEffect before each step, so flipping the flag works at run time.
float VignettePulse::Alpha(float t, float minAlphaValue, float maxAlphaValue) {
    // Maps the sine from -1..1 to 0..1 and then onto the bounds: with 0.1 and 0.9, phase 0 gives
    // 0.5 and a quarter turn gives 0.9.
    return minAlphaValue + (maxAlphaValue - minAlphaValue) * std::clamp((std::sin(t) + 1.0f) / 2.0f, 0.0f, 1.0f);
}

void VignettePulse::ReadFields(bm::SceneFields& fields) {
    pulseEffect = fields.Bool("pulseEffect", pulseEffect);
    pulseSpeed = fields.Float("pulseSpeed", pulseSpeed);
    minAlpha = fields.Float("minAlpha", minAlpha);
    maxAlpha = fields.Float("maxAlpha", maxAlpha);
}

void VignettePulse::Start() {
    if (bm::UIImage* image = Object().GetBehaviour<bm::UIImage>()) {
        // A copy, so the pulse does not fade other users of the image's material. Without an
        // image, material keeps its value and no copy is made.
        material = std::make_shared<bm::Material>(*image->material);
        image->material = material;
    }
    if (pulseEffect) StartPulse();
}

void VignettePulse::OnEnable() {
    if (pulseEffect) StartPulse();
}

// Drops the phase, so a pulse started after re-enabling begins again at 0.
void VignettePulse::OnDisable() { pulseCoroutine.reset(); }

void VignettePulse::Update() {
    if (pulseEffect) {
        StartPulse();
    } else {
        // Stopping leaves the alpha at its last written value.
        pulseCoroutine.reset();
    }
    StepPulse();
}

void VignettePulse::StartPulse() {
    // Update calls this in each frame of a pulse; without the test, emplace would reset the phase
    // to 0 every time.
    if (!pulseCoroutine) pulseCoroutine.emplace();
}

void VignettePulse::StepPulse() {
    if (!pulseCoroutine) return;
    // Kept within one turn so the sine stays precise however long the pulse runs.
    pulseCoroutine->t = std::fmod(pulseCoroutine->t + DeltaTime() * pulseSpeed, bm::math::TAU);
    if (material) material->BaseColor.a = Alpha(pulseCoroutine->t, minAlpha, maxAlpha);
}

}  // namespace game
