// Once per rendered frame on a client: each character's weapon bob, recoil and field-of-view kick
// move toward their targets, the weapon socket takes bob plus recoil, the view's camera zooms
// while aiming, and the view eases to the standing or crouching height.
#pragma once

#include "engine/ecs/EntityQuery.h"
#include "engine/ecs/SystemBase.h"
#include "engine/ecs/TransformSystemGroup.h"
#include "engine/math/Math.h"
#include "game/weapons/client/BaseWeaponShotVisualsSystem.h"

namespace game {

struct CharacterWeaponVisualFeedback;
struct MainEntityCamera;
struct WeaponVisualFeedback;

class CharacterWeaponVisualFeedbackSystem : public bm::SystemBase {
public:
    static void Declare(bm::SystemDeclaration& d) {
        d.UpdateAfter<BaseWeaponShotVisualsSystem>().UpdateBefore<bm::TransformSystemGroup>().RunsIn(bm::WorldFlags::Client);
    }
    // Rate per second of the view's height ease.
    static constexpr float kViewHeightRate = 5.0f;

    // The bob's target for a grounded body moving at `speedRatio` of its ground top speed.
    static bm::float3 BobTarget(const WeaponVisualFeedback& settings, float speedRatio, float elapsedTime);
    static void StepRecoil(CharacterWeaponVisualFeedback& feedback, const WeaponVisualFeedback& settings, float deltaTime);
    static void StepKick(CharacterWeaponVisualFeedback& feedback, const WeaponVisualFeedback& settings, float deltaTime);
    static void StepAimFov(MainEntityCamera& camera, const CharacterWeaponVisualFeedback& feedback,
                           const WeaponVisualFeedback& settings, bool aimHeld, float deltaTime);
    // The ease's fraction is held to 1, so a long frame lands on the height instead of passing it.
    static float StepViewHeight(float y, float target, float deltaTime);

    void OnCreate() override;
    void OnUpdate() override;

private:
    bm::EntityQuery characters_;
};

}  // namespace game
