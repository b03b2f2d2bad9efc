// Fleet and tickets.
#include "services/backend/Matchmaker.h"

#include "services/backend/ApiError.h"
#include "services/backend/Secrets.h"

#include "engine/core/Log.h"

#include <algorithm>
#include <cctype>

namespace bm::services {
namespace {

// A reservation holds a slot until the player shows up in the server's own count.
constexpr int64_t kReservationMs = 15'000;
// Finished tickets stay readable this long.
constexpr int64_t kTicketKeepMs = 300'000;

// The explicit empty check is needed because all_of is true for an empty range. The cast matters
// too: isalnum has undefined behaviour for negative char values.
bool IsQueueName(const std::string& name) {
    return !name.empty() && name.size() <= 128 &&
           std::all_of(name.begin(), name.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.'; });
}

}  // namespace

// The launcher may be null, and its uses below check for that. Without one, a ticket that finds no
// room fails at that poll instead of waiting for a server to start.
Matchmaker::Matchmaker(const ServicesSettings& settings, NowFunction now, ServerLauncher* launcher)
    : settings_(settings), now_(std::move(now)), launcher_(launcher) {}

// The bound is inclusive: with serverStaleSeconds at 30, a server last seen 30,000 ms ago is still
// fresh and one at 30,001 ms is not. A stale server stays registered but is neither listed nor
// given players.
bool Matchmaker::IsFresh(const Server& server, int64_t now) const {
    return now - server.lastSeenMs <= settings_.serverStaleSeconds * 1000;
}

// The registration is validated before the lock is taken, and the conflict check comes before
// anything is changed, so a refused call leaves the fleet as it was.
nlohmann::json Matchmaker::RegisterServer(const std::string& env, const std::string& owner,
                                          const ServerRegistration& reg) {
    if (!IsQueueName(reg.queueName)) throw ApiError::BadRequest("queueName is required (letters, digits, '-', '_', '.')");
    if (reg.address.empty() || reg.address.size() > 255) throw ApiError::BadRequest("address is required");
    if (reg.port == 0) throw ApiError::BadRequest("port must be 1..65535");
    if (reg.capacity < 1 || reg.capacity > 10'000) throw ApiError::BadRequest("capacity must be 1..10000");
    const int64_t now = now_();
    std::lock_guard lock(mutex_);
    // The same endpoint registering again (a restarted server) replaces its old entry.
    for (auto it = servers_.begin(); it != servers_.end(); ++it) {
        const Server& s = it->second;
        if (s.env == env && s.reg.address == reg.address && s.reg.port == reg.port) {
            // Only a different owner meeting a fresh entry is refused. The same owner may replace
            // its entry at any time, and anyone may take over an endpoint whose server has gone
            // stale.
            if (s.owner != owner && IsFresh(s, now)) {
                throw ApiError::Conflict("another live server is registered at " + reg.address + ":" +
                                         std::to_string(reg.port));
            }
            // This invalidates the loop's iterator, so the break must follow. One match is enough,
            // since each registration removes the previous entry for its env, address and port.
            DropServer(it);
            break;
        }
    }
    Server server;
    server.id = Secrets::RandomHex(12);
    server.env = env;
    server.owner = owner;
    server.reg = reg;
    server.key = reg.connectKey ? *reg.connectKey : ConnectToken::GenerateKey();
    server.lastSeenMs = now;
    // A third of the stale time lets a server miss a heartbeat and stay fresh: 30 gives 10
    // seconds. Integer division turns 2 into 0, which the lower bound raises to 1.
    nlohmann::json answer = {{"serverId", server.id}, {"heartbeatSeconds", std::max<int64_t>(1, settings_.serverStaleSeconds / 3)}};
    // The key is returned only when it was generated here; a server that sent its own already has
    // it.
    if (!reg.connectKey) answer["connectKey"] = ConnectToken::KeyToHex(server.key);
    Log::Info("[Fleet] Server {0} registered for {1} at {2}:{3}", server.id, reg.queueName, reg.address, reg.port);
    if (launcher_ && (reg.address == "127.0.0.1" || reg.address == "localhost")) launcher_->NoteServer(reg.port, 0, now);
    servers_.emplace(server.id, std::move(server));
    return answer;
}

// Call with mutex_ held, and use the reference only while holding it. A server of another env
// reads as unknown (404), while a wrong owner within the env gets 403.
Matchmaker::Server& Matchmaker::OwnedServer(const std::string& env, const std::string& owner,
                                            const std::string& serverId) {
    const auto it = servers_.find(serverId);
    if (it == servers_.end() || it->second.env != env) throw ApiError::NotFound("unknown server");
    if (it->second.owner != owner) throw ApiError::Forbidden("the server belongs to another session");
    return it->second;
}

void Matchmaker::Heartbeat(const std::string& env, const std::string& owner, const std::string& serverId,
                           int64_t playerCount) {
    const int64_t now = now_();
    std::lock_guard lock(mutex_);
    Server& server = OwnedServer(env, owner, serverId);
    // This check precedes the updates, so a heartbeat with a bad count does not keep the server
    // fresh.
    if (playerCount < 0 || playerCount > 10'000) throw ApiError::BadRequest("playerCount must be 0..10000");
    server.playerCount = playerCount;
    server.lastSeenMs = now;
    // Reservations go by age: one made at 0 still counts at 15,000 ms and is dropped at 15,001.
    std::erase_if(server.reservations, [&](int64_t at) { return now - at > kReservationMs; });
    if (launcher_ && (server.reg.address == "127.0.0.1" || server.reg.address == "localhost")) {
        launcher_->NoteServer(server.reg.port, playerCount, now);
    }
}

void Matchmaker::RemoveServer(const std::string& env, const std::string& owner, const std::string& serverId) {
    std::lock_guard lock(mutex_);
    // Called only for its checks. It throws unless the caller owns the server, so the find below
    // cannot return end().
    OwnedServer(env, owner, serverId);
    DropServer(servers_.find(serverId));
}

// Call with mutex_ held. Assignments go first because the comparison reads the id through the
// iterator, which the erase below invalidates. Removing both keeps assignments_ from naming a
// server that is gone.
void Matchmaker::DropServer(std::map<std::string, Server>::iterator it) {
    std::erase_if(assignments_, [&](const auto& entry) { return entry.second == it->first; });
    servers_.erase(it);
}

// True when the player's latest found ticket led to a server of this owner. Freshness is not
// checked, so a server that has gone quiet still hosts its players until it is dropped.
bool Matchmaker::HostsPlayer(const std::string& env, const std::string& owner, const std::string& playerId) {
    std::lock_guard lock(mutex_);
    const auto assigned = assignments_.find({env, playerId});
    if (assigned == assignments_.end()) return false;
    const auto server = servers_.find(assigned->second);
    return server != servers_.end() && server->second.env == env && server->second.owner == owner;
}

// Gives one element per server, stale ones included, so a map run by two servers appears twice.
std::vector<int64_t> Matchmaker::ServedMaps(const std::string& env, const std::string& owner) {
    std::lock_guard lock(mutex_);
    std::vector<int64_t> maps;
    for (const auto& [id, s] : servers_) {
        if (s.env == env && s.owner == owner) maps.push_back(s.reg.map);
    }
    return maps;
}

nlohmann::json Matchmaker::ListServers(const std::string& env) {
    const int64_t now = now_();
    std::lock_guard lock(mutex_);
    nlohmann::json results = nlohmann::json::array();
    for (const auto& [id, s] : servers_) {
        if (s.env != env || !IsFresh(s, now)) continue;
        results.push_back({{"serverId", id},
                           {"queueName", s.reg.queueName},
                           {"map", s.reg.map},
                           {"address", s.reg.address},
                           {"port", s.reg.port},
                           {"capacity", s.reg.capacity},
                           {"playerCount", s.playerCount},
                           {"reserved", s.reservations.size()}});
    }
    return {{"results", results}};
}

// Call with mutex_ held; the pointer is good only until the server is dropped. Old reservations
// are removed on the way, so even a call that just asks about room changes the servers it looks
// at.
Matchmaker::Server* Matchmaker::ServerWithRoom(const std::string& env, const std::string& queue, int64_t now) {
    Server* best = nullptr;
    // Starting below zero lets an empty server, whose load is 0, be chosen.
    int64_t bestLoad = -1;
    for (auto& [id, s] : servers_) {
        if (s.env != env || s.reg.queueName != queue || !IsFresh(s, now)) continue;
        std::erase_if(s.reservations, [&](int64_t at) { return now - at > kReservationMs; });
        const int64_t load = s.playerCount + static_cast<int64_t>(s.reservations.size());
        // Fill the busiest server that still has room: players meet players.
        if (load < s.reg.capacity && load > bestLoad) {
            best = &s;
            bestLoad = load;
        }
    }
    return best;
}

// Moves a ticket from InProgress to Found, Timeout or Failed, and is run by PollTicket with mutex_
// held. Room is looked for before the timeout is tested, so a late poll can still get a server.
void Matchmaker::Advance(Ticket& ticket, int64_t now) {
    // A finished ticket never changes again, so repeated polls return the same result and take no
    // further reservation.
    if (ticket.status != "InProgress") return;
    if (Server* server = ServerWithRoom(ticket.env, ticket.queueName, now)) {
        // Takes the slot at once; otherwise other tickets polled before the server's next
        // heartbeat would see the same free place.
        server->reservations.push_back(now);
        ticket.status = "Found";
        ticket.serverId = server->id;
        ticket.address = server->reg.address;
        ticket.port = server->reg.port;
        // The token is made with the chosen server's key and names the player, address and port.
        // Its expiry is in seconds, hence now / 1000, and the clamp gives it at least one second
        // of life whatever the setting.
        ticket.connectToken = ConnectToken::Issue(
            server->key, {ticket.playerId, server->reg.address, server->reg.port,
                          now / 1000 + std::clamp<int64_t>(settings_.connectTokenSeconds, 1, kMaxConnectTokenSeconds), ""});
        ticket.finishedMs = now;
        // Replaces any earlier assignment, so HostsPlayer answers for the newest server only.
        assignments_[{ticket.env, ticket.playerId}] = server->id;
        return;
    }
    if (now - ticket.createdMs > settings_.ticketTimeoutSeconds * 1000) {
        ticket.status = "Timeout";
        ticket.message = "No server was found in time";
        ticket.finishedMs = now;
        return;
    }
    // When a server is being started the ticket stays InProgress, and the next poll looks for room
    // again until the timeout.
    if (launcher_ && launcher_->EnsureStarting(ticket.queueName, now)) {
        ticket.message = "Starting a server";
        return;
    }
    // No room and none can be started: the client's capacity retry takes it from here.
    ticket.status = "Failed";
    ticket.message = settings_.capacityMessage;
    ticket.finishedMs = now;
}

// Address, port and token are sent only for a found ticket; the port is left out when it has no
// value.
nlohmann::json Matchmaker::TicketJson(const Ticket& ticket) {
    nlohmann::json out = {{"ticketId", ticket.id}, {"status", ticket.status}, {"message", ticket.message}};
    if (ticket.status == "Found") {
        out["address"] = ticket.address;
        if (ticket.port) out["port"] = *ticket.port;
        out["connectToken"] = ticket.connectToken;
    }
    return out;
}

nlohmann::json Matchmaker::CreateTicket(const std::string& env, const std::string& playerId,
                                        const std::string& queueName, const nlohmann::json& attributes) {
    if (!IsQueueName(queueName)) throw ApiError::BadRequest("queueName is required");
    // Null is allowed and stored as an empty object. Otherwise at most 8 members and 512 dumped
    // bytes are accepted, with the size measured last because it needs a dump.
    if (!attributes.is_null() && (!attributes.is_object() || attributes.size() > 8 || attributes.dump().size() > 512)) {
        throw ApiError::BadRequest("attributes must be a small object");
    }
    const int64_t now = now_();
    std::lock_guard lock(mutex_);
    // One open ticket per player: a new one replaces the old.
    std::erase_if(tickets_, [&](const auto& entry) {
        return entry.second.env == env && entry.second.playerId == playerId && entry.second.status == "InProgress";
    });
    Ticket ticket;
    ticket.id = Secrets::RandomHex(12);
    ticket.env = env;
    ticket.playerId = playerId;
    ticket.queueName = queueName;
    ticket.attributes = attributes.is_null() ? nlohmann::json::object() : attributes;
    ticket.createdMs = now;
    // The id is copied because the ticket is moved into the map on the next line. No server is
    // sought yet; that starts with the first poll.
    const std::string id = ticket.id;
    tickets_.emplace(id, std::move(ticket));
    return {{"id", id}};
}

nlohmann::json Matchmaker::PollTicket(const std::string& env, const std::string& playerId,
                                      const std::string& ticketId) {
    const int64_t now = now_();
    std::lock_guard lock(mutex_);
    const auto it = tickets_.find(ticketId);
    // Someone else's ticket reads as unknown: ticket ids are not to be probed.
    if (it == tickets_.end() || it->second.env != env || it->second.playerId != playerId) {
        throw ApiError::NotFound("unknown ticket");
    }
    // Polling is what drives matching: Tick never advances a ticket, so one that nobody polls
    // stays InProgress until it is removed.
    Advance(it->second, now);
    return TicketJson(it->second);
}

void Matchmaker::DeleteTicket(const std::string& env, const std::string& playerId, const std::string& ticketId) {
    std::lock_guard lock(mutex_);
    const auto it = tickets_.find(ticketId);
    if (it == tickets_.end() || it->second.env != env || it->second.playerId != playerId) {
        throw ApiError::NotFound("unknown ticket");
    }
    // Only the ticket goes. A reservation it made still runs out by age, and the player's
    // assignment stays.
    tickets_.erase(it);
}

// Cleans up and gathers the waiting queues under the lock, then calls the launcher after releasing
// it, so other calls are not held up by server starts.
void Matchmaker::Tick() {
    const int64_t now = now_();
    std::vector<std::string> waitingQueues;
    {
        std::lock_guard lock(mutex_);
        for (auto it = servers_.begin(); it != servers_.end();) {
            // Taken before DropServer, which invalidates only the erased iterator of the map.
            const auto next = std::next(it);
            // Removal waits four times as long as staleness: with 30 seconds, a server gets no new
            // players after 30 but can return with a heartbeat until 120.
            if (now - it->second.lastSeenMs > 4 * settings_.serverStaleSeconds * 1000) {
                Log::Info("[Fleet] Server {0} expired", it->first);
                DropServer(it);
            }
            it = next;
        }
        std::erase_if(tickets_, [&](const auto& entry) {
            const Ticket& t = entry.second;
            // finishedMs is 0 while a ticket is open. The second test removes tickets never polled
            // to an end: with a 60-second timeout they go after 360 seconds.
            return (t.finishedMs != 0 && now - t.finishedMs > kTicketKeepMs) ||
                   now - t.createdMs > settings_.ticketTimeoutSeconds * 1000 + kTicketKeepMs;
        });
        for (auto& [id, ticket] : tickets_) {
            if (ticket.status == "InProgress" && !ServerWithRoom(ticket.env, ticket.queueName, now)) {
                waitingQueues.push_back(ticket.queueName);
            }
        }
    }
    // Returning only here means servers and tickets are cleaned up without a launcher too.
    if (!launcher_) return;
    // Sorting lets unique drop all repeats, so a queue with many waiting tickets asks for a server
    // once per tick.
    std::sort(waitingQueues.begin(), waitingQueues.end());
    waitingQueues.erase(std::unique(waitingQueues.begin(), waitingQueues.end()), waitingQueues.end());
    for (const std::string& queue : waitingQueues) launcher_->EnsureStarting(queue, now);
    launcher_->Tick(now);
}

}  // namespace bm::services
