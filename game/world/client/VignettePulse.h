// A pulsing vignette: the UI image on the same object gets a material of its own whose alpha
// swings between two bounds along a sine, while the pulse is wanted.
#pragma once

#include "engine/render/Material.h"
#include "engine/scene/Behaviour.h"

#include <memory>
#include <optional>

namespace game {

class VignettePulse : public bm::Behaviour {
public:
    // The pulse's own clock: the sine's phase in radians.
    struct PulseRoutine {
        float t = 0.0f;
    };

    // The alpha at phase t.
    static float Alpha(float t, float minAlpha, float maxAlpha);

    bool pulseEffect = false;
    float pulseSpeed = 1.0f;
    float minAlpha = 0.1f;
    float maxAlpha = 0.9f;
    std::shared_ptr<bm::Material> material;
    std::optional<PulseRoutine> pulseCoroutine;

protected:
    void ReadFields(bm::SceneFields& fields) override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    // Never a second routine: two would advance the phase twice per frame and one of them could
    // no longer be stopped.
    void StartPulse();
    void StepPulse();
};

}  // namespace game
