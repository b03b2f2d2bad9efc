// Sign-in and session checks. Install ids and tokens are stored as hashes only.
#include "services/backend/Authenticator.h"

#include "services/backend/ApiError.h"
#include "services/backend/DisplayText.h"
#include "services/backend/Secrets.h"

#include <algorithm>
#include <cctype>

namespace bm::services {
namespace {

// Turns credentials into sessions and bearer tokens back into sessions. Each sign-in flow checks
// the environment first, then its own credential, and ends in Issue, which writes the hashed token
// to the store before keeping a copy in memory. Authenticate looks in memory first and falls back
// to the store on a miss. The map of sessions and the sign-out counter share one mutex, and the
// counter keeps a slow lookup from restoring a session that was signed out meanwhile.
bool IsPlainId(const std::string& text, size_t minLength, size_t maxLength) {
    if (text.size() < minLength || text.size() > maxLength) return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        // Plain range tests keep the locale out of it, and bytes of multi-byte characters are
        // refused.
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
               c == '.';
    });
}

// About 250 bytes each: a few dozen megabytes at most.
constexpr size_t kMaxRememberedSessions = 200'000;

}  // namespace

// The limit counts bytes, not characters. '#' is refused because WithDiscriminator uses it to
// separate the name from its digits.
bool IsValidPlayerName(const std::string& name) {
    if (name.empty() || name.size() > 50) return false;
    return name.find('#') == std::string::npos && IsDisplaySafeText(name);
}

Authenticator::Authenticator(Store& store, const ServicesSettings& settings,
                             std::unique_ptr<PlatformVerifier> verifier, NowFunction now)
    : store_(store), settings_(settings), verifier_(std::move(verifier)), now_(std::move(now)) {}

void Authenticator::CheckEnvironment(const ServicesSettings& settings, const std::string& env) {
    if (std::find(settings.environments.begin(), settings.environments.end(), env) == settings.environments.end()) {
        throw ApiError::BadRequest("unknown environment '" + env + "'");
    }
}

std::string Authenticator::WithDiscriminator(const std::string& name) const {
    // The offset keeps the suffix at four digits, 1000 to 9999: a draw of 42 turns "Ann" into
    // "Ann#1042". Nothing here checks that the result is unique.
    return name + "#" + std::to_string(1000 + Secrets::RandomBelow(9000));
}

SignInResult Authenticator::Issue(const std::string& env, const std::string& subject, Role role) {
    SignInResult result;
    result.token = Secrets::NewSessionToken();
    const int64_t now = now_();
    // Times are in milliseconds and the setting is in seconds, so a lifetime of 3600 adds
    // 3,600,000. The plain token exists only in the result; the row holds its hash.
    result.session = {Secrets::Hash(result.token), env, subject, role, now + settings_.sessionTtlSeconds * 1000, now};
    store_.InsertSession(result.session);
    uint64_t signOuts = 0;
    {
        std::shared_lock lock(sessionsMutex_);
        signOuts = signOuts_;
    }
    // If another session signs out between reading the counter and this call, the new one is just
    // not kept in memory; its first Authenticate then finds it in the store.
    Remember(result.session, signOuts);
    return result;
}

SignInResult Authenticator::SignInPlayer(const std::string& env, const std::string& provider,
                                         const std::string& subject) {
    auto player = store_.FindPlayerByIdentity(env, provider, subject);
    if (!player) {
        PlayerRow fresh{Secrets::RandomHex(14), WithDiscriminator(settings_.defaultPlayerName), now_()};
        // The row returned by the store replaces the fresh one, so the id and name used below are
        // the store's.
        player = store_.CreatePlayerWithIdentity(env, provider, subject, fresh);
    }
    SignInResult result = Issue(env, player->playerId, Role::Player);
    result.playerName = player->name;
    return result;
}

SignInResult Authenticator::SignInAnonymous(const std::string& env, const std::string& installId) {
    CheckEnvironment(settings_, env);
    // Install ids are the only secret of an anonymous account: long, random, client-made.
    if (!IsPlainId(installId, 16, 128)) {
        throw ApiError::BadRequest("installId must be 16 to 128 letters, digits, '-', '_' or '.'");
    }
    // The hash serves as the account's identity, so the same install id leads back to the same
    // player within an environment.
    return SignInPlayer(env, "anonymous", Secrets::Hash(installId));
}

SignInResult Authenticator::SignInPlatform(const std::string& env, const std::string& provider,
                                           const std::string& accountId, const std::string& code) {
    CheckEnvironment(settings_, env);
    if (!IsPlainId(provider, 1, 32) || accountId.empty() || accountId.size() > 128 || code.size() > 4096) {
        throw ApiError::BadRequest("provider, accountId and code are required");
    }
    if (!verifier_) throw ApiError::Forbidden("platform sign-in is not configured");
    // The clock counts milliseconds, while the verifier is handed seconds.
    const auto verified = verifier_->Verify(provider, accountId, code, now_() / 1000);
    if (!verified) throw ApiError::Unauthorized("the platform code was not accepted");
    // The identity is the one the verifier returned, not the accountId the client sent. The
    // "platform:" prefix keeps these accounts apart from anonymous ones and from other providers.
    return SignInPlayer(env, "platform:" + provider, *verified);
}

SignInResult Authenticator::SignInServer(const std::string& env, const std::string& credential,
                                         const std::string& serverName) {
    CheckEnvironment(settings_, env);
    if (!Secrets::Equal(credential, settings_.serverCredential)) {
        throw ApiError::Unauthorized("server credential refused");
    }
    // The server's profile name keeps letters, digits, blanks and hyphens only.
    std::string name;
    for (const char c : serverName) {
        // The cast is needed because isalnum is undefined for negative char values. "Dev_Box #2"
        // becomes "DevBox 2"; a name with nothing left gets the default below.
        if (std::isalnum(static_cast<unsigned char>(c)) || c == ' ' || c == '-') name += c;
    }
    if (name.empty()) name = "default_Server_Player";
    if (name.size() > 64) name.resize(64);
    return Issue(env, "server:" + name, Role::Server);
}

SignInResult Authenticator::SignInAdmin(const std::string& env, const std::string& credential) {
    CheckEnvironment(settings_, env);
    if (!Secrets::Equal(credential, settings_.adminCredential)) {
        throw ApiError::Unauthorized("admin credential refused");
    }
    return Issue(env, "admin", Role::Admin);
}

SessionRow Authenticator::Authenticate(const std::string& authorizationHeader) {
    constexpr std::string_view prefix = "Bearer ";
    // The length is bounded before any hashing is done.
    if (!authorizationHeader.starts_with(prefix) || authorizationHeader.size() > 512) {
        throw ApiError::Unauthorized("a bearer token is required");
    }
    const std::string hash = Secrets::Hash(authorizationHeader.substr(prefix.size()));
    std::optional<SessionRow> session;
    uint64_t signOuts = 0;
    {
        std::shared_lock lock(sessionsMutex_);
        const auto known = sessions_.find(hash);
        if (known != sessions_.end()) session = known->second;
        // Read under the same lock as the miss, so that a later sign-out can be noticed. If the
        // counter is 5 here and a sign-out raises it to 6 while the store is being read, Remember
        // sees the difference and does not insert.
        signOuts = signOuts_;
    }
    if (!session) {
        session = store_.FindSession(hash);
        if (!session) throw ApiError::Unauthorized("unknown token");
        Remember(*session, signOuts);
    }
    // Runs for sessions from memory and from the store alike, so a remembered session still
    // expires on time. A session whose expiry equals the current time is already expired.
    if (session->expiresMs <= now_()) throw ApiError::Unauthorized("token expired");
    return *session;
}

void Authenticator::Remember(const SessionRow& session, uint64_t signOutsSeen) {
    std::unique_lock lock(sessionsMutex_);
    // Comparing and inserting must happen under one exclusive lock, or a sign-out could slip in
    // between. A full map turns sessions away without evicting others; they are read from the
    // store on each request.
    if (signOuts_ != signOutsSeen || sessions_.size() >= kMaxRememberedSessions) return;
    sessions_.insert_or_assign(session.tokenHash, session);
}

// The store first: a lookup that misses memory afterwards finds no row to bring back.
void Authenticator::SignOut(const SessionRow& session) {
    store_.DeleteSession(session.tokenHash);
    std::unique_lock lock(sessionsMutex_);
    sessions_.erase(session.tokenHash);
    // Counts every sign-out, whichever session it was. An unrelated one can make a lookup skip the
    // insert, which costs only another store read later.
    ++signOuts_;
}

void Authenticator::ForgetExpiredSessions(int64_t nowMs) {
    std::unique_lock lock(sessionsMutex_);
    // Uses the same boundary as Authenticate. The counter need not change, since an expired
    // session put back by a running lookup would still be refused.
    std::erase_if(sessions_, [nowMs](const auto& entry) { return entry.second.expiresMs <= nowMs; });
}

std::string Authenticator::SetPlayerName(const std::string& env, const std::string& playerId,
                                         const std::string& name) {
    if (!IsValidPlayerName(name)) {
        throw ApiError::BadRequest("name must be 1 to 50 bytes of UTF-8 without '#', control, direction or invisible characters");
    }
    // The name is checked before the suffix is added, because the finished name contains '#' and
    // would fail. At most 50 + 5 = 55 bytes are stored.
    const std::string stored = WithDiscriminator(name);
    store_.SetPlayerName(env, playerId, stored);
    return stored;
}

}  // namespace bm::services
