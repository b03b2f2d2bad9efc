// The shield's pointer-driven effects: a primary press dissolves the shield and brings it back,
// a secondary press flashes its switch, each on the shield material's four float properties and
// with an effect object shown while it plays. One effect at a time.
#pragma once

#include "engine/input/InputDevices.h"
#include "engine/render/Material.h"
#include "engine/scene/Behaviour.h"

#include <optional>

namespace bm {
class SceneObject;
}

namespace game {

class ShieldDissolve : public bm::Behaviour {
public:
    static constexpr float kDissolveHoldSeconds = 2.0f;
    static constexpr float kSwitchBlendSeconds = 0.1f;
    static constexpr float kSwitchPauseSeconds = 0.1f;
    static constexpr float kSwitchSize = 0.1f;
    static constexpr float kSwitchFade = 2.0f;

    bm::Material* shieldMaterial = nullptr;
    bm::SceneObject* dissolveVFX = nullptr;
    bm::SceneObject* rightClickVFX = nullptr;
    float rightClickVFXDuration = 1.0f;
    float originalDissolveValue = 0.0f;
    float originalSizeValue = 0.005f;
    float originalFadeValue = 5.0f;
    float originalSwitchValue = 0.0f;
    bool isDissolving = false;

    // Where presses come from: the mouse's left (primary) and right (secondary) buttons.
    void SetPointer(const bm::InputDevices* devices) { pointer_ = devices; }

protected:
    void ReadFields(bm::SceneFields& fields) override;
    void Start() override;
    void Update() override;

private:
    enum class Stage { Hold, Lower, Blend, Pause, ShowVfx };
    struct Routine {
        bool dissolve = false;
        Stage stage = Stage::Hold;
        float timer = 0.0f;  // seconds waited, or elapsed in the blend
        float value = 0.0f;  // the dissolve value being lowered
        float startSize = 0.0f;
        float startFade = 0.0f;
    };

    void SetFloat(bm::PropertyId id, float value);
    float GetFloat(bm::PropertyId id) const;
    static void Show(bm::SceneObject* object, bool shown);
    bool Pressed(bm::MouseButton button, bool& wasDown) const;
    void BeginDissolve();
    void BeginSwitch();
    // One frame of the running effect; false once it has finished.
    bool Step(float deltaTime);
    void StepSwitchBlend(float deltaTime);
    void Finish();

    const bm::InputDevices* pointer_ = nullptr;
    bool primaryDown_ = false;
    bool secondaryDown_ = false;
    std::optional<Routine> routine_;
    std::optional<bm::Material> ownMaterial_;  // a material written inline in the scene
};

}  // namespace game
