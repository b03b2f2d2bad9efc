// The fleet of dedicated servers (registration, heartbeats with player counts, expiry) and the
// matchmaker's tickets, assigned to a fresh server of the ticket's queue that has room. Kept in
// memory: servers re-register within a heartbeat after a restart, and tickets live seconds.
#pragma once

#include "services/backend/ServerLauncher.h"
#include "services/backend/ServicesSettings.h"
#include "services/backend/TimeText.h"
#include "services/tokens/ConnectToken.h"

#include <nlohmann/json.hpp>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace bm::services {

struct ServerRegistration {
    std::string queueName;
    int64_t map = 0;
    std::string address;
    uint16_t port = 0;
    int64_t capacity = 0;
    std::optional<ConnectKey> connectKey;  // none: the backend makes one and returns it once
};

class Matchmaker {
public:
    Matchmaker(const ServicesSettings& settings, NowFunction now, ServerLauncher* launcher);

    // `owner` is the registering session; only it may heartbeat or remove the server.
    nlohmann::json RegisterServer(const std::string& env, const std::string& owner, const ServerRegistration& reg);
    void Heartbeat(const std::string& env, const std::string& owner, const std::string& serverId, int64_t playerCount);
    void RemoveServer(const std::string& env, const std::string& owner, const std::string& serverId);
    nlohmann::json ListServers(const std::string& env);

    nlohmann::json CreateTicket(const std::string& env, const std::string& playerId, const std::string& queueName,
                                const nlohmann::json& attributes);
    // Status as the client reads it: status, message, address and port once found, connect token.
    nlohmann::json PollTicket(const std::string& env, const std::string& playerId, const std::string& ticketId);
    void DeleteTicket(const std::string& env, const std::string& playerId, const std::string& ticketId);

    // Expires stale servers and old tickets and asks the launcher for servers where tickets wait.
    void Tick();

    // True when the player's latest assignment (the connect token it was given) is to a server that
    // session `owner` registered and that is still in the fleet: the server hosts that player.
    bool HostsPlayer(const std::string& env, const std::string& owner, const std::string& playerId);
    // The maps of the servers session `owner` has in the fleet (their bots are its own).
    std::vector<int64_t> ServedMaps(const std::string& env, const std::string& owner);

private:
    struct Server {
        std::string id;
        std::string env;
        std::string owner;
        ServerRegistration reg;
        ConnectKey key{};
        int64_t playerCount = 0;
        int64_t lastSeenMs = 0;
        std::vector<int64_t> reservations;  // assignments not yet visible in a heartbeat
    };
    struct Ticket {
        std::string id;
        std::string env;
        std::string playerId;
        std::string queueName;
        nlohmann::json attributes;
        int64_t createdMs = 0;
        int64_t finishedMs = 0;
        std::string status = "InProgress";
        std::string message;
        std::string serverId;
        std::string address;
        std::optional<uint16_t> port;
        std::string connectToken;
    };

    void DropServer(std::map<std::string, Server>::iterator it);
    Server& OwnedServer(const std::string& env, const std::string& owner, const std::string& serverId);
    Server* ServerWithRoom(const std::string& env, const std::string& queue, int64_t now);
    bool IsFresh(const Server& server, int64_t now) const;
    void Advance(Ticket& ticket, int64_t now);
    static nlohmann::json TicketJson(const Ticket& ticket);

    const ServicesSettings& settings_;
    NowFunction now_;
    ServerLauncher* launcher_;
    std::mutex mutex_;
    std::map<std::string, Server> servers_;
    std::map<std::string, Ticket> tickets_;
    // (environment, player id) -> server id of the player's latest assignment.
    std::map<std::pair<std::string, std::string>, std::string> assignments_;
};

}  // namespace bm::services
