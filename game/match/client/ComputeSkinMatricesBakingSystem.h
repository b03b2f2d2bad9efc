// Gives every drawn look of a character (its skinned renderer) the four shield material
// overrides at their rest values and lists it in the character's material entities, once, in the
// first frame it sits below a character with that list.
#pragma once

#include "engine/ecs/EntityQuery.h"
#include "engine/ecs/SystemBase.h"
#include "engine/ecs/TypeDescription.h"

namespace game {

// A renderer that has been given its overrides and listed.
struct RuntimeMaterialColor {};
BM_COMPONENT(RuntimeMaterialColor);

class ComputeSkinMatricesBakingSystem : public bm::SystemBase {
public:
    static constexpr float kRestDesolve = 0.0f;
    static constexpr float kRestFade = 5.0f;
    static constexpr float kRestSize = 0.0f;
    static constexpr float kRestSwitch = 0.0f;

    static void Declare(bm::SystemDeclaration& d) { d.RunsIn(bm::WorldFlags::Client); }
    void OnCreate() override;
    void OnUpdate() override;

private:
    bm::EntityQuery renderers_;
};

}  // namespace game
