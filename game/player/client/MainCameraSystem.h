// Once per presented frame of a client world: puts the rendering camera where the local orbit
// camera is (with the field of view the character's view shows: aim zoom and shot kicks), or,
// with no local character, where the spectator camera is.
#pragma once

#include "engine/ecs/EntityQuery.h"
#include "engine/ecs/PresentationSystemGroup.h"
#include "engine/ecs/SystemBase.h"

namespace game {

class MainCameraSystem : public bm::SystemBase {
public:
    static void Declare(bm::SystemDeclaration& d) {
        d.InGroup<bm::PresentationSystemGroup>().RunsIn(bm::WorldFlags::Client);
    }
    void OnCreate() override;
    void OnUpdate() override;

private:
    bm::EntityQuery localCharacters_;
    bm::EntityQuery localOrbitCameras_;
    bm::EntityQuery spectatorCameras_;
};

}  // namespace game
