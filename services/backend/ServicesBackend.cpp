// Routes of brackmoor-services. Every route but sign-in needs a bearer token; the role check is
// part of the route table, and owner checks sit in the handlers where the owner is known.
#include "services/backend/ServicesBackend.h"

#include "services/backend/ApiError.h"
#include "services/backend/CloudRecords.h"
#include "services/backend/GuardedHttpServer.h"
#include "services/backend/JsonText.h"
#include "services/backend/Secrets.h"
#include "services/backend/SqliteStore.h"

#include "engine/core/Log.h"

#include <httplib.h>

#include <sys/socket.h>

#include <charconv>

namespace bm::services {
namespace {

using Json = nlohmann::json;

// Builds the JSON-over-HTTP service and runs it. The constructor wires up the store, sign-in,
// leaderboards, scripts, matchmaker and telemetry, taking parts supplied by the caller before its
// own defaults, and then registers the routes. Requests pass through Handle, which applies the
// rate limit, authenticates, checks the role, parses the body, runs the route's handler and turns
// exceptions into JSON errors. Handlers share a per-request Call that carries the session, body
// and answer status. Start launches a listening thread and a housekeeping thread, and Stop ends
// both.
std::unique_ptr<PlatformVerifier> MakeVerifier(BackendParts& parts, const ServicesSettings& settings) {
    if (parts.verifier) return std::move(parts.verifier);
    if (settings.devPlatformKey.empty()) return nullptr;
    return std::make_unique<DevPlatformVerifier>(settings.devPlatformKey);
}

std::unique_ptr<GuardedHttpServer> MakeHttpServer(const ServicesSettings& settings) {
    ConnectionLimits limits;
    limits.maxConnections = settings.maxConnections;
    limits.maxPerAddress = settings.maxConnectionsPerAddress;
    limits.requestRead = std::chrono::seconds(settings.requestReadSeconds);
    limits.keepAlive = std::chrono::seconds(settings.keepAliveSeconds);
    // This limit covers the whole request, while the payload limit set in the constructor covers
    // the body alone. A body limit of 1 MiB allows 1,048,576 + 65,536 = 1,114,112 bytes in total.
    limits.maxRequestBytes = settings.maxBodyBytes + 64 * 1024;  // the body and a generous head
    limits.handlerSlots = settings.threads;
    return std::make_unique<GuardedHttpServer>(limits, TlsFiles{settings.tlsCertificateFile, settings.tlsPrivateKeyFile});
}

bool IsLoopbackAddress(const std::string& address) {
    return address.starts_with("127.") || address == "::1" || address == "localhost";
}

// Returns null when launching is disabled, and the matchmaker is then built with a null launcher.
// The settings hold seconds and the launcher counts milliseconds, so 30 becomes 30,000.
std::unique_ptr<ServerLauncher> MakeLauncher(BackendParts& parts, const ServicesSettings& settings) {
    if (parts.launcher) return std::move(parts.launcher);
    if (!settings.launcherEnabled) return nullptr;
    return std::make_unique<LocalServerLauncher>(LauncherSettings{
        settings.serverProgram, settings.launcherFirstPort, settings.launcherMaxServers,
        settings.launcherStartupSeconds * 1000, settings.launcherIdleSeconds * 1000});
}

std::string RoleName(Role role) {
    switch (role) {
        case Role::Player: return "player";
        case Role::Server: return "server";
        case Role::Admin: return "admin";
    }
    return "unknown";
}

// An optional field that is missing or null reads as an empty string. An empty string that was
// sent passes even when the field is required, so callers that need content must check for it. The
// limit counts bytes, not characters: 64 bytes hold only 32 two-byte letters. A body that is not
// an object contains no names, so a required field is then reported as missing.
std::string Text(const Json& body, const char* name, size_t maxLength, bool required = true) {
    if (!body.contains(name) || body[name].is_null()) {
        if (required) throw ApiError::BadRequest(std::string("\"") + name + "\" is required");
        return {};
    }
    if (!body[name].is_string() || body[name].get<std::string>().size() > maxLength) {
        throw ApiError::BadRequest(std::string("\"") + name + "\" must be text of at most " +
                                   std::to_string(maxLength) + " bytes");
    }
    return body[name].get<std::string>();
}

int64_t QueryInt(const httplib::Request& req, const char* name, int64_t fallback) {
    if (!req.has_param(name)) return fallback;
    const std::string text = req.get_param_value(name);
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text has to be consumed: "25" gives 25, while "25x", an empty value and a number
    // too large for 64 bits are refused. Negative numbers pass, so their range is left to the
    // method that receives them.
    if (ec != std::errc() || end != text.data() + text.size()) {
        throw ApiError::BadRequest(std::string("query \"") + name + "\" must be an integer");
    }
    return value;
}

// Splits the comma-separated list and drops empty pieces, so "a,,b" gives a and b. Without the
// parameter the list is empty. Duplicates are kept and count towards the limit of 16.
std::vector<std::string> QueryKeys(const httplib::Request& req) {
    std::vector<std::string> keys;
    const std::string text = req.get_param_value("keys");
    size_t start = 0;
    while (start <= text.size() && !text.empty()) {
        const size_t comma = text.find(',', start);
        const std::string key = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!key.empty()) keys.push_back(key);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (keys.size() > 16) throw ApiError::BadRequest("at most 16 keys per load");
    return keys;
}

Json RecordJson(const RecordRow& row) {
    return {{"value", ParseStoredJson(row.value, "record")},
            {"writeLock", row.writeLock},
            {"created", IsoUtc(row.createdMs)},
            {"modified", IsoUtc(row.modifiedMs)}};
}

}  // namespace

// State of one request, built in Handle and gone when it returns. It refers to the request instead
// of copying it, so a handler must not keep it for later. On public routes the session stays
// default-constructed and identifies nobody.
struct ServicesBackend::Call {
    const httplib::Request& req;
    SessionRow session;
    // Handle starts this as an empty object, so contains() and value() also work when the request
    // has no body.
    Json body;
    // A handler changes this to answer with another success or conflict status; Handle copies it
    // to the response after the handler returns.
    int status = 200;

    const std::string& Env() const { return session.environment; }
    const std::string& Me() const { return session.subjectId; }
    // Index 0 is the whole matched path; the captures of the route's pattern start at 1.
    std::string Path(size_t index) const { return req.matches[static_cast<int>(index)].str(); }
};

// The comma expression checks the settings before they are moved. After that the parameter is
// spent, which is why the other parts read settings_ instead. The matchmaker gets a plain pointer
// to the launcher, which this object keeps owning.
ServicesBackend::ServicesBackend(ServicesSettings settings, BackendParts parts)
    : settings_((ValidateSettings(settings), std::move(settings))),
      now_(parts.now ? std::move(parts.now) : NowFunction(SystemNowMs)),
      store_(parts.store ? std::move(parts.store) : std::make_unique<SqliteStore>(settings_.databasePath)),
      launcher_(MakeLauncher(parts, settings_)),
      auth_(*store_, settings_, MakeVerifier(parts, settings_), now_),
      leaderboards_(*store_, settings_, now_),
      scripts_(ScriptRegistry::WithGameScripts()),
      matchmaker_(settings_, now_, launcher_.get()),
      telemetry_(settings_.telemetryPath, settings_.telemetryMaxBytes, settings_.telemetryKeepFiles,
                 settings_.telemetryForwardUrl),
      rateLimiter_(settings_.rateLimitPerSecond, settings_.rateLimitBurst),
      http_(MakeHttpServer(settings_)) {
    http_->set_payload_max_length(settings_.maxBodyBytes);
    // A callback set here replaces the library's own socket options, so address reuse has to be
    // requested explicitly; it lets a restarted service bind while old connections are still in
    // TIME_WAIT. The descriptor is kept because Start calls listen() on it a second time.
    http_->set_socket_options([this](int socket) {
        const int yes = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        listenSocket_ = socket;
    });
    Routes();
}

// Both threads use this object, and destroying a std::thread that is still joinable terminates the
// process, so they are joined here if nobody called Stop before.
ServicesBackend::~ServicesBackend() { Stop(); }

bool ServicesBackend::IsTls() const { return http_->IsTls(); }

std::string ServicesBackend::HandleRequestBytes(std::string_view request, const std::string& remoteAddress) {
    return http_->ServeBytes(request, remoteAddress);
}

// Returns the port that was really bound, which matters when the configured port is 0 and the
// system picks a free one. Failure of either kind of bind ends up as -1 and throws before a thread
// is started.
uint16_t ServicesBackend::Start() {
    if (started_) throw std::runtime_error("already started");
    int port = settings_.port;
    if (port == 0) {
        port = http_->bind_to_any_port(settings_.address);
    } else if (!http_->bind_to_port(settings_.address, port)) {
        port = -1;
    }
    if (port <= 0) {
        throw std::runtime_error("cannot listen on " + settings_.address + ":" + std::to_string(settings_.port));
    }
    // The library listens with a backlog of 5, which drops connections when many clients arrive
    // at once; listen() again on the bound socket raises it.
    if (listenSocket_ >= 0) ::listen(listenSocket_, SOMAXCONN);
    started_ = true;
    listenThread_ = std::thread([this] { http_->listen_after_bind(); });
    // stop() only reaches a server that is already running; wait for it so Stop never misses.
    while (!http_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Calls Tick about once a second. The wait returns false when the second passes without a stop
    // and true as soon as stopping_ is set, so Stop does not have to sit out the interval.
    maintenanceThread_ = std::thread([this] {
        std::unique_lock lock(stopMutex_);
        while (!stopSignal_.wait_for(lock, std::chrono::seconds(1), [this] { return stopping_; })) {
            // Released during Tick, so that Stop can set its flag while housekeeping is still
            // running.
            lock.unlock();
            // An exception leaving the thread function would terminate the process; caught here,
            // it costs one round and the next second tries again.
            try {
                Tick();
            } catch (const std::exception& e) {
                Log::Error("[Services] Housekeeping failed: {0}", e.what());
            }
            lock.lock();
        }
    });
    Log::Info("[Services] Listening on {0}:{1}{2}", settings_.address, port, http_->IsTls() ? " (HTTPS)" : "");
    if (!http_->IsTls() && !IsLoopbackAddress(settings_.address)) {
        Log::Warning("[Services] Listening on {0} without TLS: tokens and credentials cross the network readable by "
                     "anyone on the path; set tlsCertificateFile and tlsPrivateKeyFile",
                     settings_.address);
    }
    return static_cast<uint16_t>(port);
}

// Does nothing unless the service is running, so the destructor may follow an explicit call. It
// blocks until both threads have ended, so it must not be called from either of them.
void ServicesBackend::Stop() {
    if (!started_) return;
    {
        // The flag changes under the mutex, so the maintenance thread cannot check it, miss the
        // notification and then go to sleep.
        std::lock_guard lock(stopMutex_);
        stopping_ = true;
    }
    stopSignal_.notify_all();
    http_->stop();
    if (listenThread_.joinable()) listenThread_.join();
    // Comes after the join, when the listening loop has ended.
    http_->CloseConnections();
    if (maintenanceThread_.joinable()) maintenanceThread_.join();
    started_ = false;
}

// One round of housekeeping, run by the maintenance thread. The time is read once, so the store
// and the session memory are judged against the same moment.
void ServicesBackend::Tick() {
    const int64_t now = now_();
    store_->DeleteExpiredSessions(now);
    // Expired sessions are refused anyway; memory is swept now and then, not every second.
    if (now - lastSessionSweepMs_ >= 60'000 || now < lastSessionSweepMs_) {
        // At least 60 seconds lie between sweeps: after one at 100,000 ms, a call at 159,000 skips
        // and one at 160,000 sweeps. The second half of the condition covers a clock that was set
        // back; without it, a step back of an hour would hold off sweeps for about an hour.
        auth_.ForgetExpiredSessions(now);
        lastSessionSweepMs_ = now;
    }
    matchmaker_.Tick();
}

// Binds a handler to a method and a path pattern, and wraps it so that the checks in Handle run
// first. Only the four method names tested below register anything.
void ServicesBackend::Route(const char* method, const char* pattern, Access access,
                            std::function<Json(Call&)> handler) {
    // Handlers run only for complete requests: slow senders are waited for by the I/O threads.
    auto wrapped = [this, access, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
        Handle(req, res, access, handler);
    };
    // Copied into a string because == on two char pointers would compare addresses, not text.
    const std::string m = method;
    if (m == "GET") http_->Get(pattern, wrapped);
    else if (m == "POST") http_->Post(pattern, wrapped);
    else if (m == "PUT") http_->Put(pattern, wrapped);
    else if (m == "DELETE") http_->Delete(pattern, wrapped);
}

// Runs one request from rate limit to JSON answer. An ApiError keeps its own status and code. A
// JSON exception, such as text where a handler reads a number, becomes 400. Any other standard
// exception is logged and answered with 500 and a fixed message, so its details stay in the log.
void ServicesBackend::Handle(const httplib::Request& req, httplib::Response& res, Access access,
                             const std::function<Json(Call&)>& handler) {
    Json answer;
    try {
        Call call{req, {}, Json::object()};
        // Before any token lookup or sign-in work: a flood of bad tokens or anonymous sign-ins
        // from one address costs a bucket check, not a database query each.
        if (!rateLimiter_.Allow(req.remote_addr, now_())) throw ApiError::TooMany("too many requests; slow down");
        if (access != Access::Public) call.session = auth_.Authenticate(req.get_header_value("Authorization"));
        // Any is satisfied by a valid session of whatever role. Player, Server and Admin each
        // match exactly one role, so an admin token does not open a player route; ServerOrAdmin is
        // the one level that accepts two. A new level has to be added to this test, or it refuses
        // everyone.
        if (access != Access::Public && access != Access::Any) {
            const Role role = call.session.role;
            const bool allowed = (access == Access::Player && role == Role::Player) ||
                                 (access == Access::Server && role == Role::Server) ||
                                 (access == Access::Admin && role == Role::Admin) ||
                                 (access == Access::ServerOrAdmin && (role == Role::Server || role == Role::Admin));
            if (!allowed) throw ApiError::Forbidden("this call is not open to the " + RoleName(role) + " role");
        }
        // Parsed after the role check, so a refused call costs no parsing.
        if (!req.body.empty()) call.body = ParseRequestJson(req.body);
        answer = handler(call);
        res.status = call.status;
    } catch (const ApiError& e) {
        res.status = e.Status();
        answer = {{"error", e.Code()}, {"message", e.what()}};
    } catch (const Json::exception& e) {
        res.status = 400;
        answer = {{"error", "bad_request"}, {"message", std::string("malformed value: ") + e.what()}};
    } catch (const std::exception& e) {
        Log::Error("[Services] {0} {1} failed: {2}", req.method, req.path, e.what());
        res.status = 500;
        answer = {{"error", "internal"}, {"message", "the request failed on the service side"}};
    }
    res.set_content(answer.dump(), "application/json");
}

// Gives the creation time of the last listed notice as milliseconds in text form, not as a
// calendar date. It takes the final element, so it depends on ListNotices putting the newest last.
// No notices gives no value, which callers send as null.
std::optional<std::string> ServicesBackend::LastNoticeDate(const std::string& env, const std::string& playerId) {
    const auto notices = store_->ListNotices(env, playerId);
    if (notices.empty()) return std::nullopt;
    return std::to_string(notices.back().createdMs);
}

// Shared by the four sign-in routes. Players get their id as playerId together with name and
// notice time; servers and admins get a plain id instead, so clients must look at the role first.
Json ServicesBackend::SignInAnswer(const SignInResult& result) {
    Json answer = {{"token", result.token},
                   {"role", RoleName(result.session.role)},
                   {"environment", result.session.environment},
                   {"expiresAt", IsoUtc(result.session.expiresMs)}};
    if (result.session.role == Role::Player) {
        answer["playerId"] = result.session.subjectId;
        answer["playerName"] = result.playerName;
        const auto date = LastNoticeDate(result.session.environment, result.session.subjectId);
        answer["lastNotificationDate"] = date ? Json(*date) : Json(nullptr);
    } else {
        answer["id"] = result.session.subjectId;
    }
    return answer;
}

// Registers the whole route table once, from the constructor. The library matches a pattern
// against the entire path, so ".../scores" does not also catch ".../scores/me". Handlers outlive
// this method, so they capture the object pointer and copies of local helpers, never references to
// locals.
void ServicesBackend::Routes() {
    // The game's reachability monitor asks this one every few seconds: no token, no store.
    Route("GET", "/v1/health", Access::Public, [](Call&) { return Json{{"status", "ok"}}; });

    // ---- Sign-in -------------------------------------------------------------------------------
    Route("POST", "/v1/auth/anonymous", Access::Public, [this](Call& c) {
        return SignInAnswer(auth_.SignInAnonymous(Text(c.body, "environment", 32), Text(c.body, "installId", 128)));
    });
    Route("POST", "/v1/auth/platform", Access::Public, [this](Call& c) {
        return SignInAnswer(auth_.SignInPlatform(Text(c.body, "environment", 32), Text(c.body, "provider", 32),
                                                 Text(c.body, "accountId", 128), Text(c.body, "code", 4096)));
    });
    Route("POST", "/v1/auth/server", Access::Public, [this](Call& c) {
        return SignInAnswer(auth_.SignInServer(Text(c.body, "environment", 32), Text(c.body, "credential", 512),
                                               Text(c.body, "name", 128, false)));
    });
    Route("POST", "/v1/auth/admin", Access::Public, [this](Call& c) {
        return SignInAnswer(auth_.SignInAdmin(Text(c.body, "environment", 32), Text(c.body, "credential", 512)));
    });
    Route("POST", "/v1/auth/signout", Access::Any, [this](Call& c) {
        auth_.SignOut(c.session);
        return Json::object();
    });

    // ---- Player --------------------------------------------------------------------------------
    Route("GET", "/v1/players/me", Access::Any, [this](Call& c) {
        Json answer = {{"id", c.Me()}, {"role", RoleName(c.session.role)}, {"environment", c.Env()}};
        if (c.session.role == Role::Player) {
            const auto player = store_->FindPlayer(c.Env(), c.Me());
            answer["playerId"] = c.Me();
            // The session may outlast the stored player, in which case the name is answered as
            // empty text.
            answer["playerName"] = player ? player->name : "";
            const auto date = LastNoticeDate(c.Env(), c.Me());
            answer["lastNotificationDate"] = date ? Json(*date) : Json(nullptr);
        }
        return answer;
    });
    Route("PUT", "/v1/players/me/name", Access::Player, [this](Call& c) {
        return Json{{"playerName", auth_.SetPlayerName(c.Env(), c.Me(), Text(c.body, "name", 64))}};
    });
    Route("GET", "/v1/players/me/notices", Access::Player, [this](Call& c) {
        Json notices = Json::array();
        for (const NoticeRow& n : store_->ListNotices(c.Env(), c.Me())) {
            // createdAt is the same millisecond text as lastNotificationDate, so a client can
            // compare the two directly.
            notices.push_back({{"id", n.id}, {"caseId", n.caseId}, {"message", n.message}, {"playerId", n.playerId},
                               {"projectId", n.projectId}, {"type", n.type}, {"createdAt", std::to_string(n.createdMs)}});
        }
        const auto date = LastNoticeDate(c.Env(), c.Me());
        return Json{{"lastNotificationDate", date ? Json(*date) : Json(nullptr)}, {"notices", notices}};
    });

    // ---- Cloud save ----------------------------------------------------------------------------
    Route("GET", "/v1/cloudsave/items", Access::Player, [this](Call& c) {
        Json results = Json::object();
        for (const auto& [key, row] : store_->LoadRecords(c.Env(), c.Me(), QueryKeys(c.req))) {
            results[key] = RecordJson(row);
        }
        return Json{{"results", results}};
    });
    Route("POST", "/v1/cloudsave/items", Access::Player, [this](Call& c) {
        // The contains() test has to come first: operator[] on a body that may be modified would
        // insert a missing "items" as null.
        if (!c.body.contains("items") || !c.body["items"].is_array() || c.body["items"].empty() ||
            c.body["items"].size() > 16) {
            throw ApiError::BadRequest("\"items\" must be a list of 1 to 16 records");
        }
        // All items are checked before the one SaveRecords call, so a bad item late in the list
        // leaves nothing saved from the earlier ones.
        std::vector<RecordWrite> writes;
        for (const Json& item : c.body["items"]) {
            if (!item.is_object()) throw ApiError::BadRequest("each item is an object with key and value");
            RecordWrite write;
            write.key = Text(item, "key", 64);
            if (!CloudRecords::IsKnownKey(write.key)) throw ApiError::BadRequest("unknown record key '" + write.key + "'");
            if (!item.contains("value")) throw ApiError::BadRequest("item '" + write.key + "' has no value");
            if (const auto error = CloudRecords::CheckShape(write.key, item["value"])) throw ApiError::BadRequest(*error);
            // The JSON library keeps object members sorted by name and dump() writes no extra
            // spaces, so {"b":1, "a":2} and {"a":2,"b":1} both become {"a":2,"b":1}. The size
            // limit below therefore applies to this compact text, not to the bytes that were sent.
            write.value = item["value"].dump();  // canonical text, so equal values compare equal
            if (write.value.size() > settings_.maxRecordValueBytes) {
                throw ApiError::BadRequest("record '" + write.key + "' is larger than " +
                                           std::to_string(settings_.maxRecordValueBytes) + " bytes");
            }
            // A missing or null lock leaves the expectation unset, which differs from expecting an
            // empty lock.
            if (item.contains("writeLock") && !item["writeLock"].is_null()) write.expectedWriteLock = Text(item, "writeLock", 64);
            writes.push_back(std::move(write));
        }
        const SaveOutcome outcome = store_->SaveRecords(c.Env(), c.Me(), writes, now_());
        if (!outcome.ok) {
            // Set as a status instead of thrown, because the answer also has to carry the key that
            // conflicted.
            c.status = 409;
            return Json{{"error", "conflict"},
                        {"message", "the write lock of '" + outcome.conflictKey +
                                        "' is stale: the record changed since it was read; nothing was saved"},
                        {"key", outcome.conflictKey}};
        }
        Json results = Json::object();
        for (const auto& [key, lock] : outcome.newLocks) results[key] = {{"writeLock", lock}};
        return Json{{"results", results}};
    });
    Route("GET", R"(/v1/cloudsave/public/([A-Za-z0-9_-]{1,64}))", Access::Any, [this](Call& c) {
        Json results = Json::object();
        std::vector<std::string> keys;
        for (const std::string& key : QueryKeys(c.req)) {
            if (!CloudRecords::IsPublicKey(key)) throw ApiError::Forbidden("'" + key + "' is not a public record");
            keys.push_back(key);
        }
        for (const auto& [key, row] : store_->LoadRecords(c.Env(), c.Path(1), keys)) results[key] = RecordJson(row);
        return Json{{"results", results}};
    });
    Route("GET", "/v1/cloudsave/defaults", Access::Any, [](Call&) { return CloudRecords::Defaults(); });

    // ---- Scripts -------------------------------------------------------------------------------
    Route("POST", R"(/v1/scripts/([A-Za-z0-9_]{1,64}))", Access::Any, [this](Call& c) {
        // The context holds references to this call's session and the shared services, so a script
        // must not keep it after returning. The time is read once, giving the script one
        // consistent now. The route admits every role, which leaves role checks to the scripts.
        ScriptContext context{c.session, *store_, leaderboards_, matchmaker_, settings_, now_()};
        return scripts_.Run(c.Path(1), context, c.body);
    });

    // ---- Leaderboards --------------------------------------------------------------------------
    static const std::string board = R"(/v1/leaderboards/([A-Za-z0-9_]{1,64}))";
    // The joined pattern is a temporary that lives until this Route call ends; that is enough,
    // since the wrapped handler does not keep it.
    Route("POST", (board + "/scores").c_str(), Access::Player, [this](Call& c) {
        // Scores are seconds survived; a life this session has seen cannot be longer than the
        // session. Servers post the lives they timed through AddLeaderboardEntry.
        const double score = leaderboards_.CheckScore(c.body.value("score", Json(nullptr)));
        // Whole seconds, with the fraction dropped: a session opened 90,900 ms ago counts as 90,
        // so a score of 90 passes and 90.5 is refused.
        const int64_t sessionSeconds = (now_() - c.session.createdMs) / 1000;
        if (score > static_cast<double>(sessionSeconds)) {
            throw ApiError::BadRequest("a score of " + std::to_string(score) + " s is longer than this session (" +
                                       std::to_string(sessionSeconds) + " s since sign-in)");
        }
        // The entry takes the player's stored name; the id only stands in should the player be gone.
        return leaderboards_.AddScore(c.Env(), c.Path(1), c.Me(), c.Me(), c.body.value("score", Json(nullptr)),
                                      c.body.value("metadata", Json(nullptr)));
    });
    Route("GET", (board + "/scores").c_str(), Access::Any, [this](Call& c) {
        return leaderboards_.Page(c.Env(), c.Path(1), "", QueryInt(c.req, "offset", 0), QueryInt(c.req, "limit", 10));
    });
    Route("GET", (board + "/scores/me").c_str(), Access::Player, [this](Call& c) {
        auto entry = leaderboards_.Entry(c.Env(), c.Path(1), "", c.Me());
        if (!entry) throw ApiError::NotFound("no entry for this player");
        return *entry;
    });
    Route("GET", (board + "/scores/me/range").c_str(), Access::Player, [this](Call& c) {
        return leaderboards_.Range(c.Env(), c.Path(1), c.Me(), QueryInt(c.req, "rangeLimit", 5));
    });
    Route("POST", (board + "/scores/by-player-ids").c_str(), Access::Any, [this](Call& c) {
        if (!c.body.contains("playerIds") || !c.body["playerIds"].is_array()) {
            throw ApiError::BadRequest("\"playerIds\" must be a list");
        }
        std::vector<std::string> ids;
        for (const Json& id : c.body["playerIds"]) {
            if (!id.is_string()) throw ApiError::BadRequest("player ids are text");
            ids.push_back(id.get<std::string>());
        }
        return leaderboards_.ByPlayerIds(c.Env(), c.Path(1), ids);
    });
    Route("GET", (board + "/versions").c_str(), Access::Any,
          [this](Call& c) { return leaderboards_.Versions(c.Env(), c.Path(1)); });
    // The leaderboard pattern already holds the first capture, so the version is the second.
    static const std::string version = board + R"(/versions/([0-9A-Za-z:.\-]{1,40}))";
    Route("GET", (version + "/scores").c_str(), Access::Any, [this](Call& c) {
        return leaderboards_.Page(c.Env(), c.Path(1), c.Path(2), QueryInt(c.req, "offset", 0),
                                  QueryInt(c.req, "limit", 10));
    });
    Route("GET", (version + "/scores/me").c_str(), Access::Player, [this](Call& c) {
        auto entry = leaderboards_.Entry(c.Env(), c.Path(1), c.Path(2), c.Me());
        if (!entry) throw ApiError::NotFound("no entry for this player in that version");
        return *entry;
    });

    // ---- Documents -----------------------------------------------------------------------------
    static const std::string document = R"(/v1/documents/([A-Za-z0-9_]{1,64})/([A-Za-z0-9_-]{1,64}))";
    // Shared guard for both document routes: an unknown collection gives 404, someone else's
    // document 403. It runs first in each handler, before the store is touched.
    auto ownDocument = [](Call& c) {
        if (c.Path(1) != "userTokens") throw ApiError::NotFound("unknown collection '" + c.Path(1) + "'");
        if (c.session.role != Role::Player || c.Path(2) != c.Me()) {
            throw ApiError::Forbidden("a player reads and writes only its own document");
        }
    };
    Route("GET", document.c_str(), Access::Player, [this, ownDocument](Call& c) {
        ownDocument(c);
        const auto body = store_->GetDocument(c.Env(), c.Path(1), c.Path(2));
        if (!body) throw ApiError::NotFound("no such document");
        return Json{{"id", c.Path(2)}, {"fields", ParseStoredJson(*body, "document")}};
    });
    Route("PUT", document.c_str(), Access::Player, [this, ownDocument](Call& c) {
        ownDocument(c);
        const Json fields = c.body.value("fields", Json::object());
        const Json ifAbsent = c.body.value("setIfAbsent", Json::object());
        // The limits apply to both objects together: 10 fields plus 7 setIfAbsent members make 17
        // and are refused. Sizes are taken from the compact text, and either object may be left
        // out.
        if (!fields.is_object() || !ifAbsent.is_object() || fields.size() + ifAbsent.size() > 16 ||
            fields.dump().size() + ifAbsent.dump().size() > 4096) {
            throw ApiError::BadRequest("fields and setIfAbsent are small objects (16 members, 4 KiB)");
        }
        if (fields.contains("userId") && fields["userId"] != Json(c.Me())) {
            throw ApiError::BadRequest("userId must be the signed-in player's id");
        }
        const std::string merged = store_->MergeDocument(c.Env(), c.Path(1), c.Path(2), fields.dump(), ifAbsent.dump(), now_());
        // Answers with the merged document the store returned, which can hold more than the fields
        // sent.
        return Json{{"id", c.Path(2)}, {"fields", ParseStoredJson(merged, "document")}};
    });

    // ---- Fleet ---------------------------------------------------------------------------------
    Route("POST", "/v1/fleet/servers", Access::Server, [this](Call& c) {
        ServerRegistration reg;
        reg.queueName = Text(c.body, "queueName", 128);
        reg.map = c.body.value("map", 0);
        reg.address = Text(c.body, "address", 255);
        // Read as 64 bits and range-checked before narrowing; cast directly to 16 bits, 70000
        // would turn into 4464. A missing port reads as 0 and is refused as well.
        const int64_t port = c.body.value("port", int64_t{0});
        if (port < 1 || port > 65535) throw ApiError::BadRequest("port must be 1..65535");
        reg.port = static_cast<uint16_t>(port);
        reg.capacity = c.body.value("capacity", int64_t{0});
        const std::string key = Text(c.body, "connectKey", 64, false);
        if (!key.empty()) {
            reg.connectKey = ConnectToken::KeyFromHex(key);
            if (!reg.connectKey) throw ApiError::BadRequest("connectKey must be 64 hex digits");
        }
        // The server is identified by its session's token hash, and heartbeat and removal pass the
        // same value, so they need to come from the session that registered.
        return matchmaker_.RegisterServer(c.Env(), c.session.tokenHash, reg);
    });
    Route("POST", R"(/v1/fleet/servers/([0-9a-f]{1,64})/heartbeat)", Access::Server, [this](Call& c) {
        // A missing count is passed on as -1, which keeps it distinct from a reported 0.
        matchmaker_.Heartbeat(c.Env(), c.session.tokenHash, c.Path(1), c.body.value("playerCount", int64_t{-1}));
        return Json::object();
    });
    Route("DELETE", R"(/v1/fleet/servers/([0-9a-f]{1,64}))", Access::Server, [this](Call& c) {
        matchmaker_.RemoveServer(c.Env(), c.session.tokenHash, c.Path(1));
        return Json::object();
    });
    Route("GET", "/v1/fleet/servers", Access::ServerOrAdmin,
          [this](Call& c) { return matchmaker_.ListServers(c.Env()); });

    // ---- Matchmaker ----------------------------------------------------------------------------
    Route("POST", "/v1/matchmaker/tickets", Access::Player, [this](Call& c) {
        // The game sends the list of players; a player can queue only itself.
        if (c.body.contains("players")) {
            // The list is only checked, never used: the ticket is made for the session's own
            // player, so leaving "players" out gives the same ticket. An id that is not text
            // raises a JSON exception, which Handle answers with 400.
            const Json& players = c.body["players"];
            if (!players.is_array() || players.size() != 1 || !players[0].is_object() ||
                players[0].value("id", "") != c.Me()) {
                throw ApiError::Forbidden("a ticket names exactly the signed-in player");
            }
        }
        return matchmaker_.CreateTicket(c.Env(), c.Me(), Text(c.body, "queueName", 128),
                                        c.body.value("attributes", Json(nullptr)));
    });
    Route("GET", R"(/v1/matchmaker/tickets/([0-9a-f]{1,64}))", Access::Player,
          [this](Call& c) { return matchmaker_.PollTicket(c.Env(), c.Me(), c.Path(1)); });
    Route("DELETE", R"(/v1/matchmaker/tickets/([0-9a-f]{1,64}))", Access::Player, [this](Call& c) {
        matchmaker_.DeleteTicket(c.Env(), c.Me(), c.Path(1));
        return Json::object();
    });

    // ---- Telemetry -----------------------------------------------------------------------------
    auto telemetry = [this](Call& c, const char* kind) {
        // Stores the sender's environment, id and role from the session, beside the body as it was
        // sent. A failed write is thrown as a plain runtime error, so the client sees 500 and not
        // a false 202.
        const bool ok = telemetry_.Write({{"time", IsoUtc(now_())}, {"kind", kind}, {"environment", c.Env()},
                                          {"from", c.Me()}, {"role", RoleName(c.session.role)}, {"body", c.body}});
        if (!ok) throw std::runtime_error("telemetry sink unavailable");
        c.status = 202;
        return Json::object();
    };
    Route("POST", "/v1/telemetry/crash", Access::Any, [telemetry](Call& c) { return telemetry(c, "crash"); });
    Route("POST", "/v1/telemetry/events", Access::Any, [telemetry](Call& c) {
        if (!c.body.contains("events") || !c.body["events"].is_array()) {
            throw ApiError::BadRequest("\"events\" must be a list");
        }
        // The whole list goes out as one telemetry record, not one record per event.
        return telemetry(c, "events");
    });

    // ---- Operator data (admin) -----------------------------------------------------------------
    static const std::string operatorKey = R"(/v1/admin/operator/(gameVersion|dayNightCycle|missions|dataReset|serverConfig/[0-9]{1,2}))";
    // The captured text, slash included, is the store key itself, such as "serverConfig/3". The
    // pattern lets through one- and two-digit numbers, so the map range is left to
    // CheckOperatorData, which must run before the write.
    Route("PUT", operatorKey.c_str(), Access::Admin, [this](Call& c) {
        CheckOperatorData(c.Path(1), c.body);
        store_->PutOperatorData(c.Env(), c.Path(1), c.body.dump(), now_());
        return c.body;
    });
    Route("GET", operatorKey.c_str(), Access::Admin, [this](Call& c) {
        const auto text = store_->GetOperatorData(c.Env(), c.Path(1));
        // Reading does not check the key again: one that matches the pattern but was never stored
        // simply gives 404.
        if (!text) throw ApiError::NotFound("'" + c.Path(1) + "' is not set");
        return ParseStoredJson(*text, c.Path(1));
    });
    Route("POST", "/v1/admin/notices", Access::Admin, [this](Call& c) {
        // The values follow the field order of NoticeRow, and braces evaluate them left to right,
        // so a missing playerId is reported before a missing caseId. The id is 8 random bytes,
        // written as 16 hex digits.
        NoticeRow notice{Secrets::RandomHex(8), Text(c.body, "playerId", 64), Text(c.body, "caseId", 128),
                         Text(c.body, "message", 2048), Text(c.body, "projectId", 128, false),
                         Text(c.body, "type", 64, false), now_()};
        // Looked up before storing, so no notice is kept for an id that has no player in this
        // environment.
        if (!store_->FindPlayer(c.Env(), notice.playerId)) throw ApiError::NotFound("unknown player");
        store_->AddNotice(c.Env(), notice);
        return Json{{"id", notice.id}, {"createdAt", std::to_string(notice.createdMs)}};
    });
    // One side of the + has to be a std::string, since two literals cannot be added.
    Route("POST", (R"(/v1/admin/leaderboards/([A-Za-z0-9_]{1,64}))" + std::string("/reset")).c_str(), Access::Admin,
          [this](Call& c) {
              leaderboards_.Reset(c.Env(), c.Path(1));
              return Json{{"success", true}};
          });
}

}  // namespace bm::services
