// Thin-client worlds: once the resources scene is in, turns the join request the start-up left
// in the world into the join a client world sends once its map is in, but with no map to wait
// for (a thin client only sends input); and when
// the server refuses or drops the thin client, connects again a few times, further apart each
// time, then gives up quietly.
#pragma once

#include "engine/ecs/SystemBase.h"
#include "engine/net/Endpoint.h"

namespace game {

class ThinClientJoinSystem : public bm::SystemBase {
public:
    // The first attempt and the retries after it; then the thin client stops.
    static constexpr int kMaxConnectAttempts = 4;
    // Seconds before the first retry; each later one waits twice as long as the one before.
    static constexpr double kFirstRetryDelay = 1.0;

    static void Declare(bm::SystemDeclaration& d) { d.RunsIn(bm::WorldFlags::ThinClient); }
    void OnCreate() override;
    void OnUpdate() override;

private:
    void TakeJoinRequests();
    void WatchConnection();
    // The client match loop sends the join as soon as the connection has its network id.
    static void JoinOnceConnected(bm::World& world);
    void Reconnect();
    void GiveUp();

    bool sawConnection_ = false;
    bool waiting_ = false;
    bool gaveUp_ = false;
    int attempts_ = 1;
    double retryAt_ = 0;
    bm::Endpoint server_;
};

}  // namespace game
