// First system of the network receive group: owns the world's network stream, creates the
// netcode singletons, and runs the stream's receive step every frame.
#pragma once

#include "engine/ecs/SystemBase.h"
#include "engine/net/NetworkStream.h"
#include "engine/net/NetworkSystemGroups.h"

#include <memory>

namespace bm {

class NetworkStreamReceiveSystem : public SystemBase {
public:
    static void Declare(SystemDeclaration& d) { d.InGroup<NetworkReceiveSystemGroup>().OrderFirst().RunsIn(kNetWorlds); }
    void OnCreate() override;
    void OnStartRunning() override;
    void OnUpdate() override;
    void OnDestroy() override;

    NetworkStream& Stream() { return *stream_; }

private:
    std::unique_ptr<NetworkStream> stream_;
    bool started_ = false;
};

// Client: estimates the server's tick from its clock messages and the round trip, and sets the
// predicted tick ahead of it and the interpolation tick behind it.
class NetworkTimeSystem : public SystemBase {
public:
    // Ticks the predicted tick stays ahead of the estimated server tick, beyond half the round trip.
    static constexpr double PredictionMarginTicks = 2.0;
    // Ticks the interpolation tick stays behind the last server tick.
    static constexpr double InterpolationDelayTicks = 2.0;

    static void Declare(SystemDeclaration& d) {
        d.InGroup<NetworkReceiveSystemGroup>().UpdateAfter<NetworkStreamReceiveSystem>().RunsIn(kClientWorlds);
    }
    void OnUpdate() override;
};

// Last in the frame's simulation: queued RPCs and the server clock go out, then the wire is flushed.
class NetworkStreamSendSystem : public SystemBase {
public:
    static void Declare(SystemDeclaration& d) { d.InGroup<NetworkSendSystemGroup>().RunsIn(kNetWorlds); }
    void OnUpdate() override;
};

}  // namespace bm
