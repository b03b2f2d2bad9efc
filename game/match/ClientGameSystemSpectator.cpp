// Client match loop: the spectator camera and its cycling through the map's spectator points, and
// the role-change and respawn requests sent to the server.
#include "engine/core/Log.h"
#include "engine/ecs/EntityCommandBuffer.h"
#include "engine/ecs/Transforms.h"
#include "engine/net/RpcCommandRequest.h"
#include "game/common/GameResources.h"
#include "game/common/LocalGameData.h"
#include "game/match/ClientGameSystem.h"
#include "game/online/MatchMakingConnector.h"
#include "game/player/SpectatorTag.h"
#include "game/ui/MenuUIHandler.h"
#include "game/ui/QueuesScreen.h"
#include "game/ui/ViewController.h"
#include "game/world/SpectatorSpawnPoint.h"

#include <glm/gtc/quaternion.hpp>

#include <cmath>

namespace game {

namespace {

// The camera pose of a spectator point. A matrix without a usable rotation (the all-zero one of a
// map without spectator points) faces +Z rather than handing NaN to the camera.
bm::LocalTransform PoseOf(const glm::mat4& matrix) {
    // Column 3 of the matrix holds the translation, and columns 0 to 2 hold the rotated and
    // possibly scaled axes.
    const glm::vec3 position(matrix[3]);
    const glm::vec3 axes[3] = {glm::vec3(matrix[0]), glm::vec3(matrix[1]), glm::vec3(matrix[2])};
    // The glm constructor takes w first, so this is the identity rotation, kept when the axes
    // prove unusable.
    glm::quat rotation(1.0f, 0.0f, 0.0f, 0.0f);
    bool usable = true;
    for (const glm::vec3& axis : axes) {
        const float length = glm::length(axis);
        // One bad axis rules out the whole matrix. The lower bound also keeps the normalization
        // below from dividing by zero: an all-zero matrix has axes of length 0 and fails here.
        usable = usable && std::isfinite(length) && length > 1e-6f;
    }
    if (usable) {
        // quat_cast expects a pure rotation, so scale is taken out of each axis first: (0, 0, 2)
        // becomes (0, 0, 1). The pose is then built with scale 1.
        rotation = glm::normalize(glm::quat_cast(
            glm::mat3(glm::normalize(axes[0]), glm::normalize(axes[1]), glm::normalize(axes[2]))));
        // Testing w is enough for NaN, because a NaN in any component makes the quaternion's
        // length NaN and the normalization spreads it to all four.
        if (!std::isfinite(rotation.w)) rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    }
    return bm::LocalTransform::FromPositionRotationScale(position, rotation, 1.0f);
}

}  // namespace

std::vector<glm::mat4> ClientGameSystem::CurrentSpectatorPoints() {
    const MatchMakingConnector* connector = MatchMakingConnector::Instance;
    // Without a connector the points of BigCityMap are used, so the result may still be filled.
    const Map map = connector != nullptr ? connector->serverDetails.mapName : Map::BigCityMap;
    std::vector<glm::mat4> points;
    spectatorPointsQuery_.ForEach([&](const SpectatorSpawnPoint& point, const bm::LocalToWorld& pose) {
        if (point.map == map) points.push_back(pose.Value);
    });
    return points;
}

// Tries three sources in order: the camera queued in this update, one that already exists, and
// last a new instance of the prefab. The first two only receive the new pose.
void ClientGameSystem::PlaceSpectatorCamera(bm::EntityCommandBuffer& ecb, const GameResources& resources,
                                            const glm::mat4& matrix) {
    bm::World& world = GetWorld();
    const bm::LocalTransform pose = PoseOf(matrix);
    // One camera at most: a second respawn or acceptance moves the camera there is.
    if (!queuedSpectatorCamera_.IsNull()) {
        ecb.AddComponent(queuedSpectatorCamera_, pose);
        return;
    }
    // Cameras queued for destruction still match the query until the buffer plays back. Reusing
    // one would place a camera that is about to vanish, so after a removal the code goes on to
    // make a new one.
    if (!spectatorCamerasRemoved_) {
        const std::vector<bm::Entity> cameras = spectatorCamerasQuery_.ToEntityArray();
        if (!cameras.empty()) {
            ecb.AddComponent(cameras.front(), pose);
            return;
        }
    }
    if (!world.Exists(resources.SpectatorPrefab)) {
        bm::Log::Error("[ClientGameSystem] No spectator camera template in the game resources");
        return;
    }
    const bm::Entity camera = ecb.Instantiate(resources.SpectatorPrefab);
    ecb.AddComponent(camera, pose);
    // The tag holds the camera's own entity and is what lets spectatorCamerasQuery_ find this
    // camera in later updates.
    ecb.AddComponent(camera, SpectatorTag{camera});
    // Until playback this handle is the only way to reach the new camera; without it a second call
    // in this update would create another.
    queuedSpectatorCamera_ = camera;
}

void ClientGameSystem::TellQueueScreenCamera(int index) {
    if (QueuesScreen* screen = ViewController::GetScreen<QueuesScreen>(ScreenName::QueuesScreen)) {
        screen->ChangeCameraUI(index);
    } else {
        bm::Log::Info("Queue screen not found !!!");
    }
}

// Sends one message per local request entity and then destroys the request. Without a network id
// nothing is consumed, so requests wait for a connection.
void ClientGameSystem::HandleSendPlayerRoleChangeRequest(bm::EntityCommandBuffer& ecb, const Connection& connection) {
    bm::World& world = GetWorld();
    if (!connection.HasNetworkId()) return;
    for (const bm::Entity request :
         world.CreateQuery(bm::QueryDesc().WithAll<HandlePlayerRoleChangeRequest>()).ToEntityArray()) {
        const bm::Entity rpc = ecb.CreateEntity();
        ecb.AddComponent<PlayerRoleChangeRequest>(rpc);
        ecb.AddComponent(rpc, bm::SendRpcCommandRequest{});
        if (world.Exists(request)) ecb.DestroyEntity(request);
        bm::Log::Info("[Debug] [Client] Created Player Role Change Request");
    }
}

void ClientGameSystem::HandlePlayerRespwanRequestSystem(bm::EntityCommandBuffer& ecb, const GameResources& resources,
                                                        const Connection& connection) {
    bm::World& world = GetWorld();
    if (!connection.HasNetworkId()) return;
    const std::vector<bm::Entity> requests =
        world.CreateQuery(bm::QueryDesc().WithAll<HandlePlayerRespwanRequest>()).ToEntityArray();
    if (requests.empty()) return;
    // The signed-in player's id, as it was put into this client world for the join.
    LocalGameData local;
    world.TryGetSingleton(local);
    for (const bm::Entity request : requests) {
        const bm::Entity rpc = ecb.CreateEntity();
        ecb.AddComponent(rpc, RespawnRequest{local.LocalPlayerId});
        ecb.AddComponent(rpc, bm::SendRpcCommandRequest{});
        if (world.Exists(request)) ecb.DestroyEntity(request);
        const std::vector<glm::mat4> points = CurrentSpectatorPoints();
        // Two requests in one update send two messages but leave one camera: the first call queues
        // or moves it, and the second only sets the pose again.
        PlaceSpectatorCamera(ecb, resources, points.empty() ? glm::mat4(0.0f) : points.front());
    }
}

// Moves the spectator camera on this client alone, without a message. Requests wait until the
// connection is in game; after that each is consumed, even when the player is no spectator and
// nothing moves.
void ClientGameSystem::HandleSendSpectateCameraChangeRequest(bm::EntityCommandBuffer& ecb, Singleton& singleton,
                                                             const Connection& connection) {
    bm::World& world = GetWorld();
    if (!connection.HasNetworkId() || !connection.inGame) return;
    for (const bm::Entity request :
         world.CreateQuery(bm::QueryDesc().WithAll<HandleSpectateCameraChangeRequest>()).ToEntityArray()) {
        if (singleton.Spectator) {
            const bool right = MenuUIHandler::Instance == nullptr || MenuUIHandler::Instance->isSpectateCameraMovingRight;
            const std::vector<glm::mat4> points = CurrentSpectatorPoints();
            const int count = static_cast<int>(points.size());
            // A reference into the singleton copy, so the new index lasts beyond this update once
            // OnUpdate stores the copy.
            int& index = singleton.currentSpectatorCameraIndex;
            // The index wraps at both ends. With 3 points, a step right from 2 gives 3, which is
            // reset to 0, and a step left from 0 gives -1, which becomes 2.
            if (right) {
                index += 1;
                if (index >= count) {
                    bm::Log::Info("Is Greater {0} > {1}", index, count);
                    index = 0;
                    bm::Log::Info("Reset value to {0}", index);
                }
            } else {
                index -= 1;
                if (index < 0) {
                    bm::Log::Info("{0} Is Less then 0", index);
                    index = count - 1;
                    bm::Log::Info("Reset value to {0}", index);
                }
            }
            // With no points, a step left from 0 leaves the index at -1 and a step right leaves it
            // at 0. The range test keeps both from reading the empty vector and picks the all-zero
            // matrix.
            const glm::mat4 chosen = count > 0 && index >= 0 && index < count ? points[size_t(index)] : glm::mat4(0.0f);
            TellQueueScreenCamera(index);
            // A camera queued in this update comes first because the query cannot find it yet. If
            // there is none at all, the index still moves but no camera is created here.
            bm::Entity camera = queuedSpectatorCamera_;
            if (camera.IsNull()) {
                const std::vector<bm::Entity> cameras = spectatorCamerasQuery_.ToEntityArray();
                if (!cameras.empty()) camera = cameras.front();
            }
            if (!camera.IsNull()) ecb.AddComponent(camera, PoseOf(chosen));
        }
        if (world.Exists(request)) ecb.DestroyEntity(request);
    }
}

}  // namespace game
