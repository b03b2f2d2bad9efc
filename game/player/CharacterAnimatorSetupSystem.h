// Gives every character its own animator of the game's character controller as soon as it
// exists in a server or client world, before its first parameters are written.
#pragma once

#include "engine/animation/AnimatorController.h"
#include "engine/ecs/ComponentSystemGroup.h"
#include "engine/ecs/EntityQuery.h"
#include "engine/ecs/SystemBase.h"
#include "engine/ecs/InitializationSystemGroup.h"

#include <memory>
#include <vector>

namespace game {

class CharacterAnimatorSetupSystem : public bm::SystemBase {
public:
    static constexpr const char* kControllerName = "Character";

    static void Declare(bm::SystemDeclaration& d) {
        d.InGroup<bm::InitializationSystemGroup>().RunsIn(bm::WorldFlags::Server | bm::WorldFlags::Client);
    }
    void OnCreate() override;
    void OnUpdate() override;

    // The controller new animators use; loaded from the content folder on first need otherwise.
    void SetController(std::shared_ptr<const bm::AnimatorController> controller) {
        controller_ = std::move(controller);
        loadTried_ = true;
    }

private:
    bm::EntityQuery withoutAnimator_;
    std::shared_ptr<const bm::AnimatorController> controller_;
    std::vector<bm::Entity> pending_;  // this update's characters without an animator
    bool loadTried_ = false;
};

}  // namespace game
