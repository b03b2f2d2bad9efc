// The rendering camera's behaviour: publishes the camera to the program, remembers its start pose
// for the menus, and flies it along a loop of waypoints behind the menus.
#pragma once

#include "engine/math/Math.h"
#include "engine/render/RenderCamera.h"
#include "engine/scene/Behaviour.h"

#include <vector>

namespace bm {
class SceneObject;
}

namespace game {

class MainGameObjectCamera : public bm::Behaviour {
public:
    // The first instance created; read by the menus.
    static MainGameObjectCamera* Instance;
    // The camera of the most recently created instance; the main camera update moves it.
    static bm::RenderCamera* cameraInstance;

    ~MainGameObjectCamera() override;

    void SetInitialValue();
    void StartCameraMovement();
    void Moveobject();
    void StopCameraMovement();
    void RunWayPointStatus(bool status) { RunWaypointSystem = status; }
    void Waypoint_selecetion_code();

    bool IsFlying() const { return m_LerpPositionCoroutine.active || m_LerpFunctionCoroutine.active; }

    bm::RenderCamera camera;
    bm::float3 cameraPosition{0.0f};
    bm::quaternion rotationValue = bm::quaternion::identity();
    std::vector<bm::SceneObject*> waypoints;
    float move_time = 1.0f;
    bm::SceneObject* current_waypoint = nullptr;
    int waypoint_list_position = 0;
    bool RunWaypointSystem = false;

protected:
    void ReadFields(bm::SceneFields& fields) override;
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    struct Routine {
        bool active = false;
        float elapsed = 0.0f;
    };
    struct PositionRoutine : Routine {
        bm::float3 start{0.0f}, target{0.0f};
    };
    struct RotationRoutine : Routine {
        bm::quaternion start = bm::quaternion::identity(), target = bm::quaternion::identity();
    };

    void LerpPosition(const bm::float3& target);
    void LerpFunction(const bm::quaternion& target);
    void StepPosition(float deltaTime);
    void StepRotation(float deltaTime);
    // The leg's fraction, safe for a move time that is not positive (the leg then ends at once).
    float Fraction(float elapsed) const;
    void SetPose(const bm::float3& position, const bm::quaternion& rotation);

    PositionRoutine m_LerpPositionCoroutine;
    RotationRoutine m_LerpFunctionCoroutine;
    int legsStarted_ = 0;
};

}  // namespace game
