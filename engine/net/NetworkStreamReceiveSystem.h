// First system of the network receive group: owns the world's network stream, creates the
// netcode singletons, and runs the stream's receive step every frame.
#pragma once

#include "engine/ecs/SystemBase.h"
#include "engine/net/NetworkReceiveSystemGroup.h"
#include "engine/net/NetworkStream.h"
#include "engine/net/NetworkWorlds.h"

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

}  // namespace bm
