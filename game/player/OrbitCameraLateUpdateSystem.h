// The orbit camera's late update, after the frame's transforms: distance smoothing, the
// obstruction sphere cast that pulls the camera in front of walls, and its world transform.
#pragma once

#include "engine/ecs/SystemBase.h"
#include "engine/ecs/SimulationSystemGroup.h"
#include "engine/ecs/DynamicBuffer.h"
#include "engine/ecs/TransformSystemGroup.h"

#include "engine/physics/Collider.h"

#include <memory>
#include <utility>
#include <vector>

namespace game {

struct OrbitCamera;
struct OrbitCameraControl;
struct OrbitCameraIgnoredEntityBufferElement;

class OrbitCameraLateUpdateSystem : public bm::SystemBase {
public:
    static void Declare(bm::SystemDeclaration& d) {
        d.InGroup<bm::SimulationSystemGroup>().UpdateAfter<bm::TransformSystemGroup>();
    }
    void OnCreate() override;
    void OnUpdate() override;

    static constexpr int kCamerasPerJob = 8;

private:
    struct Item {
        bm::Entity Camera;
        OrbitCamera* Orbit;
        const OrbitCameraControl* Control;
        bm::DynamicBuffer<OrbitCameraIgnoredEntityBufferElement> Ignored;
        const bm::Collider* Sphere;  // its obstruction sphere; null to cast the plain way
    };
    // The sphere of one obstruction radius, made on first need and kept; null if none can be.
    const bm::Collider* ObstructionSphere(float radius);

    std::vector<std::pair<float, std::shared_ptr<const bm::Collider>>> spheres_;
    bm::EntityQuery cameras_;
    std::vector<Item> items_;
};

}  // namespace game
