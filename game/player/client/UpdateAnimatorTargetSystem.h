// The own character's animator target on a client: it aims 10 units ahead of the rendering
// camera, as the player sees it.
#pragma once

#include "engine/ecs/EntityQuery.h"
#include "engine/ecs/SystemBase.h"

#include <functional>

namespace bm {
struct RenderCamera;
}

namespace game {

class UpdateAnimatorTargetSystem : public bm::SystemBase {
public:
    using CameraLookup = std::function<const bm::RenderCamera*()>;

    static void Declare(bm::SystemDeclaration& d) { d.RunsIn(bm::WorldFlags::Client); }
    void OnCreate() override;
    void OnUpdate() override;

    // How the scene's main rendering camera is found; asked again while it is missing.
    void SetCameraLookup(CameraLookup lookup) {
        lookup_ = std::move(lookup);
        m_MainCamera = nullptr;
    }

private:
    bm::EntityQuery characters_;
    CameraLookup lookup_;
    const bm::RenderCamera* m_MainCamera = nullptr;
};

}  // namespace game
