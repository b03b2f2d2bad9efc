// Requests of the services client and the checks of what comes back.
#include "engine/services/ServicesClient.h"

#include "engine/core/JsonNesting.h"
#include "engine/core/Log.h"
#include "engine/core/UtcTime.h"
#include "engine/services/HttplibTransport.h"
#include "engine/services/ServerAssignment.h"

#include <fmt/format.h>
#include <sodium.h>

#include <cmath>
#include <stdexcept>

namespace bm {
namespace {

using Json = nlohmann::json;

// Thrown by a parser when a successful answer holds no value for what was asked.
struct AbsentValue : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Text that goes into a request path: no characters that could change the path or the query.
bool IsPathPart(std::string_view text, size_t maxLength = 64) {
    // Empty text would leave a path segment blank, so it is refused along with text over the
    // limit.
    if (text.empty() || text.size() > maxLength) return false;
    for (const char c : text) {
        // An allow-list of ASCII characters: '/', '?', '&', '%' and spaces fail, and so does each
        // byte of a non-ASCII letter. A comma fails too, which JoinKeys relies on.
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                           c == '-' || c == '.' || c == ':';
        if (!plain) return false;
    }
    // Dots are allowed inside a name, but these two on their own are path steps and would address
    // another resource.
    return text != "." && text != "..";
}

// InstallId uses this to decide whether a stored id can be kept; the 32 digits it generates fall
// well inside the range.
bool IsInstallId(std::string_view text) {
    if (text.size() < 16 || text.size() > 128) return false;
    return IsPathPart(text, 128);
}

// Returns a reference into `json`, so the result must not outlive it. A member that is present but
// null passes. The exception thrown for a missing one is turned into a "malformed" failure by
// Interpret.
const Json& Member(const Json& json, const char* name) {
    if (!json.is_object() || !json.contains(name)) throw std::runtime_error(fmt::format("'{0}' is missing", name));
    return json[name];
}
std::string Text(const Json& json, const char* name) {
    const Json& v = Member(json, name);
    if (!v.is_string()) throw std::runtime_error(fmt::format("'{0}' is not text", name));
    return v.get<std::string>();
}
// Missing and null both read as empty text, but a value of another type still throws through Text.
std::string OptionalText(const Json& json, const char* name) {
    if (!json.is_object() || !json.contains(name) || json[name].is_null()) return {};
    return Text(json, name);
}
// Same rules as OptionalText, except that absence stays distinct from empty text.
std::optional<std::string> NullableText(const Json& json, const char* name) {
    if (!json.is_object() || !json.contains(name) || json[name].is_null()) return std::nullopt;
    return Text(json, name);
}
// The JSON library keeps 3 and 3.0 as different kinds of number, so 3.0 is refused here.
int64_t Integer(const Json& json, const char* name) {
    const Json& v = Member(json, name);
    if (!v.is_number_integer()) throw std::runtime_error(fmt::format("'{0}' is not a whole number", name));
    return v.get<int64_t>();
}
// Whole numbers pass as well and are converted to double.
double Number(const Json& json, const char* name) {
    const Json& v = Member(json, name);
    if (!v.is_number() || !std::isfinite(v.get<double>())) throw std::runtime_error(fmt::format("'{0}' is not a number", name));
    return v.get<double>();
}
const Json& List(const Json& json, const char* name) {
    const Json& v = Member(json, name);
    if (!v.is_array()) throw std::runtime_error(fmt::format("'{0}' is not a list", name));
    return v;
}

// Player id, rank and score are required; the other members may be missing. Text runs first and
// throws for anything but an object, so the later lookups work on an object.
LeaderboardEntry ParseEntry(const Json& json) {
    LeaderboardEntry entry;
    entry.playerId = Text(json, "playerId");
    entry.playerName = OptionalText(json, "playerName");
    entry.rank = Integer(json, "rank");
    entry.score = Number(json, "score");
    // Metadata is accepted as an object or as text. An object such as {"a":"b"} is kept as its
    // compact JSON text, a missing or null member becomes empty, and a number or list throws.
    if (json.contains("metadata") && json["metadata"].is_object()) {
        entry.metadata = json["metadata"].dump();
    } else {
        entry.metadata = OptionalText(json, "metadata");
    }
    entry.updatedTime = OptionalText(json, "updatedTime");
    return entry;
}
// One entry that fails to parse throws away the whole list; no partial result reaches the caller.
std::vector<LeaderboardEntry> ParseEntries(const Json& json) {
    std::vector<LeaderboardEntry> entries;
    for (const Json& e : List(json, "results")) entries.push_back(ParseEntry(e));
    return entries;
}
LeaderboardPage ParsePage(const Json& json) {
    LeaderboardPage page;
    page.offset = Integer(json, "offset");
    page.limit = Integer(json, "limit");
    page.total = Integer(json, "total");
    page.results = ParseEntries(json);
    return page;
}
// Here "results" is an object keyed by record name, unlike the leaderboard answers, where it is a
// list.
std::map<std::string, CloudRecord> ParseRecords(const Json& json) {
    const Json& results = Member(json, "results");
    if (!results.is_object()) throw std::runtime_error("'results' is not an object");
    std::map<std::string, CloudRecord> records;
    for (const auto& [key, item] : results.items()) {
        CloudRecord record;
        // Only the presence of "value" is required, so a record whose stored value is JSON null
        // still loads.
        record.value = Member(item, "value");
        record.writeLock = OptionalText(item, "writeLock");
        record.created = OptionalText(item, "created");
        record.modified = OptionalText(item, "modified");
        records.emplace(key, std::move(record));
    }
    return records;
}

// Accepts both letter cases; 64 digits spell 32 bytes.
bool IsKeyHex(std::string_view text) {
    if (text.size() != 64) return false;
    for (const char c : text) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) return false;
    }
    return true;
}

// Fills the loggable text in every case and the assignment only when the state is one the program
// knows. A missing or non-text "status" is an error, while an unknown word is not.
TicketStatus ParseTicket(const Json& json) {
    TicketStatus status;
    // The text goes to logs; the connect token admits whoever holds it, so it stays out.
    Json shown = json;
    // Only the copy is masked; the real token is still read from `json` further down.
    if (shown.is_object() && shown.contains("connectToken")) shown["connectToken"] = "(hidden)";
    status.text = shown.dump();
    const auto state = ParseAssignmentStatus(Text(json, "status"));
    if (!state) return status;  // not an assignment yet: the poller waits and asks again
    ServerAssignment a;
    a.status = *state;
    a.message = OptionalText(json, "message");
    // For the other states address, port and token keep their defaults, even if the answer
    // contains them.
    if (a.status == AssignmentStatus::Found) {
        a.ip = OptionalText(json, "address");
        if (json.contains("port") && json["port"].is_number_integer()) {
            const int64_t port = json["port"].get<int64_t>();
            // The range is checked before narrowing, because 70000 would otherwise wrap to 4464.
            // An unusable port leaves the field empty and does not fail the ticket.
            if (port >= 1 && port <= 65535) a.port = static_cast<uint16_t>(port);
        }
        a.connectToken = OptionalText(json, "connectToken");
    }
    status.assignment = std::move(a);
    return status;
}

// Turns a transport answer into the call's result, in a fixed order: no answer, too deep, success
// status, then error status. It runs inside the task started by Send, so `parse` runs on that
// task's thread and not in the continuation.
template <typename T>
ServiceResult<T> Interpret(const HttpResponse& response, const std::function<T(const Json&)>& parse) {
    if (response.status == 0) {
        return ServiceResult<T>::Failure(response.error, 0, response.timedOut ? "timeout" : "unreachable");
    }
    // A hostile or broken answer must not reach the recursive parts of the JSON library.
    if (!IsJsonNestingWithin(response.body)) {
        return ServiceResult<T>::Failure("the services sent an answer nested too deeply", response.status, "malformed");
    }
    // Parsing with exceptions off gives a discarded value for bad text. Both branches below depend
    // on that: a success must be JSON, while an error answer may be anything, such as an HTML
    // page.
    Json body = Json::parse(response.body, nullptr, false);
    if (response.status >= 200 && response.status < 300) {
        if (body.is_discarded()) {
            // An empty success body is treated as {}. Calls that ignore the answer then succeed,
            // and those that need a member fail in their parser.
            if (!response.body.empty()) {
                return ServiceResult<T>::Failure("the services sent an answer that is not JSON", response.status,
                                                 "malformed");
            }
            body = Json::object();
        }
        // AbsentValue derives from std::runtime_error, so its handler has to come first; in the
        // other order a missing record would be reported as a malformed answer.
        try {
            return ServiceResult<T>::Success(parse(body));
        } catch (const AbsentValue& e) {
            return ServiceResult<T>::NotFound(e.what(), response.status);
        } catch (const std::exception& e) {
            return ServiceResult<T>::Failure(fmt::format("the services sent an unexpected answer: {0}", e.what()),
                                             response.status, "malformed");
        }
    }
    std::string code;
    std::string message;
    // A body that is not an object, or members of another type, leave code and message empty, and
    // the status alone then describes the failure.
    if (body.is_object()) {
        if (body.contains("error") && body["error"].is_string()) code = body["error"].get<std::string>();
        if (body.contains("message") && body["message"].is_string()) message = body["message"].get<std::string>();
    }
    if (message.empty()) message = fmt::format("the services answered HTTP {0}", response.status);
    // Both the status and the code are needed. A 404 without "not_found", for instance from a
    // wrong path, stays a failure and is not mistaken for a missing record.
    if (response.status == 404 && code == "not_found") return ServiceResult<T>::NotFound(message, 404);
    return ServiceResult<T>::Failure(message, response.status, code);
}

// Gives "a,b" for a and b. Nothing is escaped, so callers must first pass each key through
// IsPathPart.
std::string JoinKeys(const std::vector<std::string>& keys) {
    std::string text;
    for (const std::string& key : keys) {
        if (!text.empty()) text += ',';
        text += key;
    }
    return text;
}

}  // namespace

// A given transport replaces the HTTP one, which lets the client run without a network; a null one
// is built from the resolved configuration. The caller must keep `tasks` alive for as long as the
// client and its calls.
ServicesClient::ServicesClient(Tasks& tasks, Settings& settings, std::shared_ptr<HttpTransport> transport,
                               ServicesConfig::GetEnv getEnv)
    : tasks_(tasks),
      settings_(settings),
      getEnv_(std::move(getEnv)),
      config_(ServicesConfig::Resolve(settings, getEnv_)),
      transport_(transport ? std::move(transport)
                           : std::make_shared<HttplibTransport>(config_.baseUrl, config_.connectTimeoutMs, config_.caFile)),
      state_(std::make_shared<State>()) {
    // The limit is copied into the shared state because SetTimeoutMs can change it later and Send
    // reads it under the same lock.
    state_->timeoutMs = config_.timeoutMs;
}

// Built on first use and shared by the whole process; the language makes that first construction
// happen once even with several threads.
ServicesClient& ServicesClient::Default() {
    static ServicesClient client(Tasks::Default(), Settings::Default());
    return client;
}

ServiceCall<ServiceNothing> ServicesClient::Initialize(const std::string& environment) {
    // Checked before any state changes, so a refused name leaves the current environment and
    // session as they were.
    if (!IsPathPart(environment, 32)) {
        return ServiceCall<ServiceNothing>::Completed(
            tasks_, ServiceResult<ServiceNothing>::Failure(
                        fmt::format("'{0}' is not an environment name", environment), 0, "bad_environment"));
    }
    {
        std::lock_guard lock(state_->mutex);
        // A token belongs to the environment that issued it, so switching signs the client out.
        // Initializing again with the same name keeps the session.
        if (state_->environment != environment) {
            state_->token.clear();
            state_->session.reset();
        }
        state_->environment = environment;
        state_->initialized = true;
    }
    Log::Info("[Services] Online services initialized in the '{0}' environment at {1}", environment, config_.baseUrl);
    // No request is sent; success is known here but is still delivered at a Drain like any other
    // outcome.
    return ServiceCall<ServiceNothing>::Completed(tasks_, ServiceResult<ServiceNothing>::Success({}));
}

bool ServicesClient::IsInitialized() const {
    std::lock_guard lock(state_->mutex);
    return state_->initialized;
}

std::string ServicesClient::Environment() const {
    std::lock_guard lock(state_->mutex);
    return state_->environment;
}

// Zero and negative values become 1 ms. Requests already handed to Send carry their own copy and
// keep the old limit.
void ServicesClient::SetTimeoutMs(int timeoutMs) {
    std::lock_guard lock(state_->mutex);
    state_->timeoutMs = std::max(1, timeoutMs);
}

// The token alone decides this; each place that clears or stores it treats the session the same
// way.
bool ServicesClient::IsSignedIn() const {
    std::lock_guard lock(state_->mutex);
    return !state_->token.empty();
}

// Returns a copy taken under the lock, so the caller's session does not change when a task signs
// in or out.
std::optional<ServicesSession> ServicesClient::Session() const {
    std::lock_guard lock(state_->mutex);
    return state_->session;
}

// Used for calls turned down before sending. The HTTP status is 0, as with an unreachable service,
// so `code` is what tells the two apart.
template <typename T>
ServiceCall<T> ServicesClient::Refuse(std::string message, std::string code) {
    return ServiceCall<T>::Completed(tasks_, ServiceResult<T>::Failure(std::move(message), 0, std::move(code)));
}

// The common route for every request: check the state, copy what the request needs, then exchange
// and parse in a task. Refusals come back as finished calls, so callers handle them in the same
// continuation as service errors.
template <typename T>
ServiceCall<T> ServicesClient::Send(std::string method, std::string path, Json body, Needs needs, Parser<T> parse) {
    HttpRequest request;
    {
        std::lock_guard lock(state_->mutex);
        // Initialization is tested before sign-in, so a client that was never set up reports that
        // and not a missing session.
        if (!state_->initialized) return Refuse<T>("the online services are not initialized", "not_initialized");
        if (needs == Needs::Session && state_->token.empty()) {
            return Refuse<T>("not signed in to the online services", "not_signed_in");
        }
        // Copied under the lock so the task works with one fixed token, whatever signs in or out
        // meanwhile. It is also attached to calls that do not require a session.
        request.bearerToken = state_->token;
        request.timeoutMs = state_->timeoutMs;
    }
    request.method = std::move(method);
    request.path = std::move(path);
    // A null body means none at all, as the GET calls pass it; an empty object is sent as "{}".
    if (!body.is_null()) request.body = body.dump();
    // The task captures the transport and state as shared pointers and not `this`, so both stay
    // alive until it ends even if the client is destroyed first.
    auto task = tasks_.RunAsync([transport = transport_, state = state_, request = std::move(request),
                                 parse = std::move(parse)]() -> ServiceResult<T> {
        const HttpResponse response = transport->Send(request);
        if (response.status == 401 && !request.bearerToken.empty()) {
            // The session ended on the service side (expired or signed out elsewhere).
            std::lock_guard lock(state->mutex);
            // Clear only the session this request was sent with. If the player signed in again
            // while it was running, a late 401 for the old token must not remove the new one.
            if (state->token == request.bearerToken) {
                state->token.clear();
                state->session.reset();
            }
        }
        // The lock above has been released by now. It must be, because the parsers of SignIn and
        // UpdatePlayerName take the same mutex.
        return Interpret<T>(response, parse);
    });
    return ServiceCall<T>::FromTask(std::move(task));
}

// ---- Sign-in ----------------------------------------------------------------------------------

ServiceCall<ServicesSession> ServicesClient::SignIn(const std::string& path, Json body) {
    // The name is fixed when the request is made and compared again when the answer arrives, since
    // Initialize may switch the environment in between.
    const std::string environment = Environment();
    body["environment"] = environment;
    auto state = state_;
    // The parser also stores the session, so the client is already signed in when the continuation
    // runs. It captures the shared state, not the client.
    return Send<ServicesSession>("POST", path, std::move(body), Needs::Nothing, [state, environment](const Json& json) {
        ServicesSession session;
        const std::string token = Text(json, "token");
        // An empty token would be stored as "signed in" while IsSignedIn reads it as signed out.
        if (token.empty()) throw std::runtime_error("'token' is empty");
        session.role = Text(json, "role");
        session.environment = OptionalText(json, "environment");
        session.expiresAt = OptionalText(json, "expiresAt");
        // A player must have an id. Any other role may leave it out, and its "id" goes into the
        // same field.
        if (session.role == "player") {
            session.playerId = Text(json, "playerId");
            session.playerName = OptionalText(json, "playerName");
            session.lastNotificationDate = NullableText(json, "lastNotificationDate");
        } else {
            session.playerId = OptionalText(json, "id");
        }
        std::lock_guard lock(state->mutex);
        // If "a" was replaced by "b" during the request, the caller still receives the session for
        // "a", but the client does not adopt it.
        if (state->environment == environment) {  // not switched meanwhile
            state->token = token;
            state->session = session;
        }
        return session;
    });
}

std::string ServicesClient::InstallId() {
    std::string id = settings_.GetString(kInstallIdSetting);
    // A usable stored id is returned unchanged, so later sign-ins send the same one. Missing, too
    // short or otherwise unusable text is replaced.
    if (IsInstallId(id)) return id;
    // sodium_init returns 1 when it has already run, so only a negative value is a failure.
    if (sodium_init() < 0) throw std::runtime_error("the random source is not available");
    unsigned char bytes[16];
    randombytes_buf(bytes, sizeof(bytes));
    // Two digits for each of the 16 bytes plus the terminator: 33 characters.
    char hex[sizeof(bytes) * 2 + 1];
    sodium_bin2hex(hex, sizeof(hex), bytes, sizeof(bytes));
    id = hex;
    // Stored and saved before the id is used, so the next run finds the one that was sent.
    settings_.SetString(kInstallIdSetting, id);
    settings_.Save();
    return id;
}

ServiceCall<ServicesSession> ServicesClient::SignInAnonymously() {
    // Send would refuse as well, but only after InstallId had created and saved an id.
    if (!IsInitialized()) return Refuse<ServicesSession>("the online services are not initialized", "not_initialized");
    std::string installId;
    // InstallId can throw; turning that into a refused call means the caller has only the
    // continuation to deal with.
    try {
        installId = InstallId();
    } catch (const std::exception& e) {
        return Refuse<ServicesSession>(e.what(), "no_install_id");
    }
    return SignIn("/v1/auth/anonymous", Json{{"installId", installId}});
}

ServiceCall<ServicesSession> ServicesClient::SignInWithPlatform(const std::string& provider,
                                                                const std::string& accountId,
                                                                const std::string& code) {
    // These values travel in the JSON body, which escapes them, so they need no path check.
    return SignIn("/v1/auth/platform", Json{{"provider", provider}, {"accountId", accountId}, {"code", code}});
}

ServiceCall<ServicesSession> ServicesClient::SignInAsServer(const std::string& serverName) {
    std::string credential;
    // The environment variable wins over the setting, and one that is set but empty counts as not
    // set.
    if (getEnv_) {
        if (const char* v = getEnv_(ServicesConfig::kServerCredentialEnv); v != nullptr) credential = v;
    }
    if (credential.empty()) credential = settings_.GetString(ServicesConfig::kServerCredentialSetting);
    if (credential.empty()) {
        // The message names the variable to set and contains no credential text.
        return Refuse<ServicesSession>(fmt::format("no server credential is set ({0})", ServicesConfig::kServerCredentialEnv),
                                       "no_credential");
    }
    return SignIn("/v1/auth/server", Json{{"credential", credential}, {"name", serverName}});
}

ServiceCall<ServiceNothing> ServicesClient::SignOut() {
    // Send must come before the clearing below, because it copies the token into the request. In
    // the other order it would be refused as not signed in, and the services would not hear of the
    // sign-out.
    auto call = Send<ServiceNothing>("POST", "/v1/auth/signout", Json::object(), Needs::Session,
                                     [](const Json&) { return ServiceNothing{}; });
    // The local session ends at once, without waiting for the answer, so it is gone even if the
    // request fails.
    std::lock_guard lock(state_->mutex);
    state_->token.clear();
    state_->session.reset();
    return call;
}

ServiceCall<std::string> ServicesClient::UpdatePlayerName(const std::string& name) {
    auto state = state_;
    return Send<std::string>("PUT", "/v1/players/me/name", Json{{"name", name}}, Needs::Session,
                             [state](const Json& json) {
                                 // The name in the answer is kept, not the one asked for, so the
                                 // session shows what the services stored.
                                 std::string stored = Text(json, "playerName");
                                 std::lock_guard lock(state->mutex);
                                 // The session may have ended while the request was running; the
                                 // name is still returned to the caller.
                                 if (state->session) state->session->playerName = stored;
                                 return stored;
                             });
}

ServiceCall<AccountNotices> ServicesClient::GetNotices() {
    return Send<AccountNotices>("GET", "/v1/players/me/notices", nullptr, Needs::Session, [](const Json& json) {
        AccountNotices notices;
        notices.lastNotificationDate = NullableText(json, "lastNotificationDate");
        // Each notice needs "createdAt"; one without it fails the whole call, while the other
        // members default to empty.
        for (const Json& n : List(json, "notices")) {
            // The values are matched by position, so their order has to follow the field order of
            // the notice type.
            notices.notices.push_back({OptionalText(n, "id"), OptionalText(n, "caseId"), OptionalText(n, "message"),
                                       OptionalText(n, "playerId"), OptionalText(n, "projectId"),
                                       OptionalText(n, "type"), Text(n, "createdAt")});
        }
        return notices;
    });
}

// ---- Cloud save -------------------------------------------------------------------------------

ServiceCall<std::map<std::string, std::string>> ServicesClient::SaveRecords(const std::vector<CloudRecordWrite>& writes) {
    using Locks = std::map<std::string, std::string>;
    Json items = Json::array();
    for (const CloudRecordWrite& write : writes) {
        // One bad key refuses the whole batch, so either every write is sent or none is.
        if (!IsPathPart(write.key)) return Refuse<Locks>(fmt::format("'{0}' is not a record key", write.key), "bad_key");
        Json item = {{"key", write.key}, {"value", write.value}};
        // The lock is sent only when the caller supplied one; leaving the member out differs from
        // sending empty text.
        if (write.writeLock) item["writeLock"] = *write.writeLock;
        items.push_back(std::move(item));
    }
    return Send<Locks>("POST", "/v1/cloudsave/items", Json{{"items", items}}, Needs::Session, [](const Json& json) {
        Locks locks;
        const Json& results = Member(json, "results");
        if (!results.is_object()) throw std::runtime_error("'results' is not an object");
        // Gives the new lock for each key, for use in a later write; a record without one maps to
        // empty text.
        for (const auto& [key, item] : results.items()) locks[key] = OptionalText(item, "writeLock");
        return locks;
    });
}

ServiceCall<std::map<std::string, CloudRecord>> ServicesClient::LoadRecords(const std::vector<std::string>& keys) {
    using Records = std::map<std::string, CloudRecord>;
    // Checked before joining: a key containing a comma would be read as two, and one with '&'
    // would start another query parameter.
    for (const std::string& key : keys) {
        if (!IsPathPart(key)) return Refuse<Records>(fmt::format("'{0}' is not a record key", key), "bad_key");
    }
    // For keys a and b the query becomes "?keys=a,b". The result holds only the records the answer
    // contains, so a missing key shows as a missing map entry.
    return Send<Records>("GET", "/v1/cloudsave/items?keys=" + JoinKeys(keys), nullptr, Needs::Session, ParseRecords);
}

ServiceCall<CloudRecord> ServicesClient::LoadRecord(const std::string& key) {
    if (!IsPathPart(key)) return Refuse<CloudRecord>(fmt::format("'{0}' is not a record key", key), "bad_key");
    return Send<CloudRecord>("GET", "/v1/cloudsave/items?keys=" + key, nullptr, Needs::Session,
                             [key](const Json& json) {
                                 auto records = ParseRecords(json);
                                 const auto it = records.find(key);
                                 // The list request succeeds even when the record is missing.
                                 // AbsentValue makes Interpret report NotFound, with the answer's
                                 // own success status and not 404.
                                 if (it == records.end()) throw AbsentValue("no record '" + key + "'");
                                 return it->second;
                             });
}

ServiceCall<std::map<std::string, CloudRecord>> ServicesClient::LoadPublicRecords(const std::string& playerId,
                                                                                  const std::vector<std::string>& keys) {
    using Records = std::map<std::string, CloudRecord>;
    // The player id becomes a path segment, so it gets the same check as the keys, with its own
    // error code.
    if (!IsPathPart(playerId)) return Refuse<Records>(fmt::format("'{0}' is not a player id", playerId), "bad_id");
    for (const std::string& key : keys) {
        if (!IsPathPart(key)) return Refuse<Records>(fmt::format("'{0}' is not a record key", key), "bad_key");
    }
    return Send<Records>("GET", "/v1/cloudsave/public/" + playerId + "?keys=" + JoinKeys(keys), nullptr,
                         Needs::Session, ParseRecords);
}

// ---- Scripts ----------------------------------------------------------------------------------

ServiceCall<Json> ServicesClient::CallScript(const std::string& name, const Json& arguments) {
    if (!IsPathPart(name)) return Refuse<Json>(fmt::format("'{0}' is not a script name", name), "bad_name");
    // Null stands for "no arguments" and is sent as {}; lists, text and numbers are refused here.
    if (!arguments.is_null() && !arguments.is_object()) {
        return Refuse<Json>("script arguments must be a JSON object", "bad_arguments");
    }
    // The script's answer is handed back whole, because its shape depends on the script.
    return Send<Json>("POST", "/v1/scripts/" + name, arguments.is_null() ? Json::object() : arguments, Needs::Session,
                      [](const Json& json) { return json; });
}

// ---- Leaderboards -----------------------------------------------------------------------------

ServiceCall<LeaderboardEntry> ServicesClient::AddScore(const std::string& board, double score,
                                                       const std::map<std::string, std::string>& metadata) {
    if (!IsPathPart(board)) return Refuse<LeaderboardEntry>(fmt::format("'{0}' is not a board id", board), "bad_board");
    // JSON has no NaN or infinity, and the library would write null in their place.
    if (!std::isfinite(score)) return Refuse<LeaderboardEntry>("the score is not a finite number", "bad_score");
    Json body = {{"score", score}};
    // Left out entirely when there is nothing to store.
    if (!metadata.empty()) body["metadata"] = metadata;
    return Send<LeaderboardEntry>("POST", "/v1/leaderboards/" + board + "/scores", std::move(body), Needs::Session,
                                  ParseEntry);
}

ServiceCall<LeaderboardPage> ServicesClient::GetScores(const std::string& board, int64_t offset, int64_t limit) {
    if (!IsPathPart(board)) return Refuse<LeaderboardPage>(fmt::format("'{0}' is not a board id", board), "bad_board");
    // The numbers format to digits and perhaps a sign, so only the board needs the path check.
    // Board "daily" with 0 and 10 gives "/v1/leaderboards/daily/scores?offset=0&limit=10".
    return Send<LeaderboardPage>("GET", fmt::format("/v1/leaderboards/{0}/scores?offset={1}&limit={2}", board, offset, limit),
                                 nullptr, Needs::Session, ParsePage);
}

ServiceCall<LeaderboardEntry> ServicesClient::GetPlayerScore(const std::string& board) {
    if (!IsPathPart(board)) return Refuse<LeaderboardEntry>(fmt::format("'{0}' is not a board id", board), "bad_board");
    // A 404 with the code "not_found" arrives as NotFound, which lets the caller tell a player
    // without a score from a failed request.
    return Send<LeaderboardEntry>("GET", "/v1/leaderboards/" + board + "/scores/me", nullptr, Needs::Session, ParseEntry);
}

ServiceCall<std::vector<LeaderboardEntry>> ServicesClient::GetScoresByPlayerIds(const std::string& board,
                                                                                const std::vector<std::string>& playerIds) {
    using Entries = std::vector<LeaderboardEntry>;
    if (!IsPathPart(board)) return Refuse<Entries>(fmt::format("'{0}' is not a board id", board), "bad_board");
    // The ids go in the body and not in the path, so they are not limited to path characters or by
    // the length of an address.
    return Send<Entries>("POST", "/v1/leaderboards/" + board + "/scores/by-player-ids", Json{{"playerIds", playerIds}},
                         Needs::Session, ParseEntries);
}

ServiceCall<std::vector<LeaderboardEntry>> ServicesClient::GetPlayerRange(const std::string& board, int rangeLimit) {
    using Entries = std::vector<LeaderboardEntry>;
    if (!IsPathPart(board)) return Refuse<Entries>(fmt::format("'{0}' is not a board id", board), "bad_board");
    // The answer is read as a plain list of entries, without the offset, limit and total that
    // ParsePage requires.
    return Send<Entries>("GET", fmt::format("/v1/leaderboards/{0}/scores/me/range?rangeLimit={1}", board, rangeLimit),
                         nullptr, Needs::Session, ParseEntries);
}

ServiceCall<std::vector<LeaderboardVersion>> ServicesClient::GetVersions(const std::string& board) {
    using Versions = std::vector<LeaderboardVersion>;
    if (!IsPathPart(board)) return Refuse<Versions>(fmt::format("'{0}' is not a board id", board), "bad_board");
    return Send<Versions>("GET", "/v1/leaderboards/" + board + "/versions", nullptr, Needs::Session, [](const Json& json) {
        Versions versions;
        for (const Json& v : List(json, "results")) {
            // Only the id is required, since the version calls below need it; a missing start or
            // end becomes empty text. The order follows the fields of the type.
            versions.push_back({Text(v, "id"), OptionalText(v, "start"), OptionalText(v, "end")});
        }
        return versions;
    });
}

ServiceCall<LeaderboardPage> ServicesClient::GetVersionScores(const std::string& board, const std::string& versionId,
                                                              int64_t offset, int64_t limit) {
    // Version ids are limited to 40 characters, board ids to the default 64; both failures share
    // one code.
    if (!IsPathPart(board) || !IsPathPart(versionId, 40)) {
        return Refuse<LeaderboardPage>("the board or version id is not valid", "bad_board");
    }
    return Send<LeaderboardPage>(
        "GET", fmt::format("/v1/leaderboards/{0}/versions/{1}/scores?offset={2}&limit={3}", board, versionId, offset, limit),
        nullptr, Needs::Session, ParsePage);
}

ServiceCall<LeaderboardEntry> ServicesClient::GetPlayerVersionScore(const std::string& board,
                                                                    const std::string& versionId) {
    if (!IsPathPart(board) || !IsPathPart(versionId, 40)) {
        return Refuse<LeaderboardEntry>("the board or version id is not valid", "bad_board");
    }
    return Send<LeaderboardEntry>("GET", fmt::format("/v1/leaderboards/{0}/versions/{1}/scores/me", board, versionId),
                                  nullptr, Needs::Session, ParseEntry);
}

// ---- Documents --------------------------------------------------------------------------------

ServiceCall<Json> ServicesClient::GetDocument(const std::string& collection, const std::string& id) {
    // Both parts become path segments, so a slash in either would address a different document.
    if (!IsPathPart(collection) || !IsPathPart(id)) return Refuse<Json>("the document address is not valid", "bad_id");
    // Only "fields" is returned, as a copy that outlives the parsed answer; an answer without it
    // is reported as malformed.
    return Send<Json>("GET", "/v1/documents/" + collection + "/" + id, nullptr, Needs::Session,
                      [](const Json& json) { return Member(json, "fields"); });
}

ServiceCall<Json> ServicesClient::MergeDocument(const std::string& collection, const std::string& id,
                                                const Json& fields, const Json& setIfAbsent) {
    if (!IsPathPart(collection) || !IsPathPart(id)) return Refuse<Json>("the document address is not valid", "bad_id");
    // Null for either argument becomes {}, so both members are present and a caller can use just
    // one of them.
    Json body = {{"fields", fields.is_null() ? Json::object() : fields},
                 {"setIfAbsent", setIfAbsent.is_null() ? Json::object() : setIfAbsent}};
    // The fields returned are those in the answer, not the ones passed in, so callers see what the
    // services hold after the merge.
    return Send<Json>("PUT", "/v1/documents/" + collection + "/" + id, std::move(body), Needs::Session,
                      [](const Json& json) { return Member(json, "fields"); });
}

// ---- Matchmaker -------------------------------------------------------------------------------

ServiceCall<std::string> ServicesClient::CreateTicket(const TicketRequest& request) {
    Json players = Json::array();
    // Only the player's id is passed on.
    for (const MatchmakerPlayer& p : request.players) players.push_back({{"id", p.id}});
    Json body = {{"players", players}, {"queueName", request.queueName}, {"attributes", request.attributes}};
    return Send<std::string>("POST", "/v1/matchmaker/tickets", std::move(body), Needs::Session, [](const Json& json) {
        std::string id = Text(json, "id");
        // Polling and deleting put this id into a path and refuse one that fails the check, so it
        // is rejected here, where the cause is still clear.
        if (!IsPathPart(id)) throw std::runtime_error("the ticket id is not valid");
        return id;
    });
}

ServiceCall<TicketStatus> ServicesClient::GetTicketStatus(const std::string& ticketId) {
    if (!IsPathPart(ticketId)) return Refuse<TicketStatus>("the ticket id is not valid", "bad_id");
    // Success means only that the poll was answered; the assignment may still be empty or have
    // failed, so the caller has to look inside.
    return Send<TicketStatus>("GET", "/v1/matchmaker/tickets/" + ticketId, nullptr, Needs::Session, ParseTicket);
}

ServiceCall<ServiceNothing> ServicesClient::DeleteTicket(const std::string& ticketId) {
    if (!IsPathPart(ticketId)) return Refuse<ServiceNothing>("the ticket id is not valid", "bad_id");
    // The answer's content is ignored, so an empty success body is enough.
    return Send<ServiceNothing>("DELETE", "/v1/matchmaker/tickets/" + ticketId, nullptr, Needs::Session,
                                [](const Json&) { return ServiceNothing{}; });
}

// ---- Fleet ------------------------------------------------------------------------------------

ServiceCall<FleetServer> ServicesClient::RegisterServer(const FleetRegistration& registration) {
    // An empty key is allowed and means that none is sent; anything else must have the full
    // length.
    if (!registration.connectKey.empty() && !IsKeyHex(registration.connectKey)) {
        return Refuse<FleetServer>("a connect key is 64 hex digits", "bad_key");
    }
    Json body = {{"queueName", registration.queueName}, {"map", registration.map},
                 {"address", registration.address},     {"port", registration.port},
                 {"capacity", registration.capacity}};
    if (!registration.connectKey.empty()) body["connectKey"] = registration.connectKey;
    return Send<FleetServer>("POST", "/v1/fleet/servers", std::move(body), Needs::Session, [](const Json& json) {
        FleetServer server;
        server.serverId = Text(json, "serverId");
        // Heartbeat and removal build their paths from this id, so one they would refuse fails the
        // registration.
        if (!IsPathPart(server.serverId)) throw std::runtime_error("the server id is not valid");
        server.heartbeatSeconds = Integer(json, "heartbeatSeconds");
        server.connectKey = OptionalText(json, "connectKey");
        // The answer may leave the key out, but a malformed one fails the call and does not reach
        // the server.
        if (!server.connectKey.empty() && !IsKeyHex(server.connectKey)) {
            throw std::runtime_error("'connectKey' is not 64 hex digits");
        }
        return server;
    });
}

ServiceCall<ServiceNothing> ServicesClient::HeartbeatServer(const std::string& serverId, int32_t playerCount) {
    if (!IsPathPart(serverId)) return Refuse<ServiceNothing>("the server id is not valid", "bad_id");
    // The count goes in the body, while the id in the path has been checked above.
    return Send<ServiceNothing>("POST", "/v1/fleet/servers/" + serverId + "/heartbeat", Json{{"playerCount", playerCount}},
                                Needs::Session, [](const Json&) { return ServiceNothing{}; });
}

ServiceCall<ServiceNothing> ServicesClient::RemoveServer(const std::string& serverId) {
    if (!IsPathPart(serverId)) return Refuse<ServiceNothing>("the server id is not valid", "bad_id");
    return Send<ServiceNothing>("DELETE", "/v1/fleet/servers/" + serverId, nullptr, Needs::Session,
                                [](const Json&) { return ServiceNothing{}; });
}

// ---- Telemetry --------------------------------------------------------------------------------

ServiceCall<ServiceNothing> ServicesClient::ReportCrash(const Json& report) {
    // This also stops null, which Send would turn into a request without a body.
    if (!report.is_object()) return Refuse<ServiceNothing>("a crash report is a JSON object", "bad_report");
    return Send<ServiceNothing>("POST", "/v1/telemetry/crash", report, Needs::Session,
                                [](const Json&) { return ServiceNothing{}; });
}

ServiceCall<ServiceNothing> ServicesClient::SendAnalyticsEvent(const std::string& name, const Json& parameters) {
    // The time is taken when the call is made, so waiting in the task queue does not shift it.
    Json event = {{"name", name}, {"time", UtcTime::Now().ToIso8601()}};
    if (!parameters.is_null()) event["parameters"] = parameters;
    // The request carries a list, so a single event is wrapped in an array of one.
    return Send<ServiceNothing>("POST", "/v1/telemetry/events", Json{{"events", Json::array({event})}}, Needs::Session,
                                [](const Json&) { return ServiceNothing{}; });
}

}  // namespace bm
