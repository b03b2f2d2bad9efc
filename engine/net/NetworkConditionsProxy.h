// A UDP relay on loopback that puts a realistic network between clients and a server: one-way
// delay, jitter and loss in each direction. Clients connect to the relay instead of the server;
// each client address gets its own upstream socket, so the server sees one peer per client.
// Runs on its own thread in real time, as the datagrams it relays do.
#pragma once

#include "engine/net/Endpoint.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace bm {

struct NetworkConditions {
    // Added to every datagram in each direction, so the round trip grows by twice this.
    uint32_t delayMs = 0;
    // A uniform extra delay in [0, jitterMs] per datagram; datagrams may overtake each other.
    uint32_t jitterMs = 0;
    // Share of datagrams dropped in each direction, 0..1.
    float lossRate = 0.0f;
    uint64_t seed = 1;
};

struct NetworkConditionsStats {
    uint64_t forwarded = 0;
    uint64_t dropped = 0;
    int clients = 0;
};

class NetworkConditionsProxy {
public:
    NetworkConditionsProxy(const Endpoint& upstream, const NetworkConditions& conditions);
    ~NetworkConditionsProxy();
    NetworkConditionsProxy(const NetworkConditionsProxy&) = delete;
    NetworkConditionsProxy& operator=(const NetworkConditionsProxy&) = delete;

    // Binds 127.0.0.1 on a free port and starts relaying. False (logged) when the upstream is not
    // an IPv4 endpoint or a socket cannot be opened.
    bool Start();
    void Stop();
    bool IsRunning() const { return thread_.joinable(); }

    // Where clients connect; invalid before Start.
    Endpoint LocalEndpoint() const;
    // Takes effect for datagrams received from now on.
    void SetConditions(const NetworkConditions& conditions);
    NetworkConditionsStats Stats() const;

private:
    struct Relay;

    void Run();

    Endpoint upstream_;
    mutable std::mutex mutex_;
    NetworkConditions conditions_;
    bool conditionsChanged_ = false;
    std::unique_ptr<Relay> relay_;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> forwarded_{0};
    std::atomic<uint64_t> dropped_{0};
    std::atomic<int> clients_{0};
    std::thread thread_;
};

}  // namespace bm
