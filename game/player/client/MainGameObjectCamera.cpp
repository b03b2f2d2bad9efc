// Start pose, publication and the menu flight of the rendering camera.
#include "game/player/client/MainGameObjectCamera.h"

#include "engine/scene/SceneFields.h"
#include "engine/scene/SceneObject.h"

#include <algorithm>

namespace game {

// Publishes one rendering camera through two statics and flies it round its waypoints in legs. A
// leg is two routines, one for position and one for rotation: Moveobject starts both from the
// camera's present pose, and Update steps them by the frame time. When the position routine ends,
// it picks the next waypoint and calls Moveobject again, so the loop runs until StopCameraMovement
// or a cleared RunWaypointSystem ends it. Awake must come first, as it records the start pose and
// picks the first waypoint.
MainGameObjectCamera* MainGameObjectCamera::Instance = nullptr;
bm::RenderCamera* MainGameObjectCamera::cameraInstance = nullptr;

// Each static is cleared only while it still points here, so destroying an older camera leaves a
// newer one's publication in place. After OnDestroy has done the same, this changes nothing.
MainGameObjectCamera::~MainGameObjectCamera() {
    if (Instance == this) Instance = nullptr;
    if (cameraInstance == &camera) cameraInstance = nullptr;
}

void MainGameObjectCamera::ReadFields(bm::SceneFields& fields) {
    waypoints = fields.Objects("waypoints");
    move_time = fields.Float("move_time", move_time);
    camera.VerticalFieldOfView = fields.Float("fieldOfView", camera.VerticalFieldOfView);
    camera.FarClip = fields.Float("farClip", camera.FarClip);
}

void MainGameObjectCamera::Awake() {
    if (Instance == nullptr) Instance = this;
    cameraInstance = &camera;
    cameraPosition = Object().WorldPosition();
    rotationValue = Object().WorldRotation();
    camera.Position = cameraPosition;
    camera.Rotation = rotationValue;
    // Null entries go before the first is picked, because a leg reads its target's pose straight
    // from the pointer.
    std::erase(waypoints, nullptr);
    if (!waypoints.empty()) {
        RunWaypointSystem = true;
        current_waypoint = waypoints[0];
    }
}

void MainGameObjectCamera::OnDestroy() {
    if (Instance == this) Instance = nullptr;
    if (cameraInstance == &camera) cameraInstance = nullptr;
}

void MainGameObjectCamera::SetPose(const bm::float3& position, const bm::quaternion& rotation) {
    camera.Position = position;
    camera.Rotation = rotation;
}

void MainGameObjectCamera::SetInitialValue() { SetPose(cameraPosition, rotationValue); }

void MainGameObjectCamera::StartCameraMovement() { Moveobject(); }

void MainGameObjectCamera::Moveobject() {
    StopCameraMovement();
    // No waypoint to head for: the flight does not start.
    if (current_waypoint == nullptr) return;
    const bm::float3 position = current_waypoint->WorldPosition();
    const bm::quaternion rotation = current_waypoint->WorldRotation();
    ++legsStarted_;
    LerpPosition(position);
    LerpFunction(rotation);
}

void MainGameObjectCamera::StopCameraMovement() {
    m_LerpFunctionCoroutine.active = false;
    m_LerpPositionCoroutine.active = false;
}

void MainGameObjectCamera::Waypoint_selecetion_code() {
    waypoint_list_position += 1;
    if (waypoint_list_position < static_cast<int>(waypoints.size())) {
        current_waypoint = waypoints[static_cast<size_t>(waypoint_list_position)];
    } else {
        waypoint_list_position = 0;
    }
}

float MainGameObjectCamera::Fraction(float elapsed) const {
    return move_time > 0.0f ? std::clamp(elapsed / move_time, 0.0f, 1.0f) : 1.0f;
}

void MainGameObjectCamera::LerpPosition(const bm::float3& target) {
    m_LerpPositionCoroutine = {};
    m_LerpPositionCoroutine.active = true;
    m_LerpPositionCoroutine.start = camera.Position;
    m_LerpPositionCoroutine.target = target;
    // Written as a negated comparison so that zero, negative and NaN times all take this branch.
    if (!(move_time > 0.0f)) {
        // A leg of no duration lands at once but hands over to the next leg on the next frame,
        // so a loop of such legs runs one per frame instead of recursing without end.
        camera.Position = target;
        return;
    }
    StepPosition(0.0f);
}

void MainGameObjectCamera::LerpFunction(const bm::quaternion& target) {
    m_LerpFunctionCoroutine = {};
    m_LerpFunctionCoroutine.active = true;
    m_LerpFunctionCoroutine.start = camera.Rotation;
    m_LerpFunctionCoroutine.target = target;
    StepRotation(0.0f);
}

void MainGameObjectCamera::Update() {
    // The routines step in start order: position first; a finished leg starts the next one,
    // which replaces the rotation routine before it steps this frame.
    const float deltaTime = DeltaTime();
    // The active flag cannot show that a routine was replaced, since Moveobject sets it again; a
    // changed leg count can.
    const int legBefore = legsStarted_;
    if (m_LerpPositionCoroutine.active) StepPosition(deltaTime);
    if (m_LerpFunctionCoroutine.active && legsStarted_ == legBefore) StepRotation(deltaTime);
}

void MainGameObjectCamera::StepPosition(float deltaTime) {
    PositionRoutine& r = m_LerpPositionCoroutine;
    r.elapsed += deltaTime;
    if (r.elapsed < move_time && RunWaypointSystem) {
        // With a move time of 1, a start of (0, 10, 0) and a target of (10, 0, 0), 0.5 seconds
        // elapsed gives (5, 5, 0).
        camera.Position = r.start + (r.target - r.start) * Fraction(r.elapsed);
        return;
    }
    camera.Position = r.target;
    r.active = false;
    if (RunWaypointSystem && !waypoints.empty()) {
        Waypoint_selecetion_code();
        // The selection leaves current_waypoint alone when the index wraps, so it is read again
        // here. With two waypoints, index 1 becomes 2, wraps to 0 and the first waypoint is next.
        current_waypoint = waypoints[static_cast<size_t>(waypoint_list_position)];
        Moveobject();
    }
}

void MainGameObjectCamera::StepRotation(float deltaTime) {
    RotationRoutine& r = m_LerpFunctionCoroutine;
    r.elapsed += deltaTime;
    if (r.elapsed < move_time && RunWaypointSystem) {
        camera.Rotation = bm::math::nlerp(r.start, r.target, Fraction(r.elapsed));
        return;
    }
    camera.Rotation = r.target;
    r.active = false;
}

}  // namespace game
