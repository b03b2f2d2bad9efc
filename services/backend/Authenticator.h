// Sign-in flows (anonymous install id, platform account, server credential, admin credential),
// session tokens and the per-request token check.
#pragma once

#include "services/backend/PlatformVerifier.h"
#include "services/backend/ServicesSettings.h"
#include "services/backend/Store.h"
#include "services/backend/TimeText.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>

namespace bm::services {

struct SignInResult {
    std::string token;  // shown once; only its hash is stored
    SessionRow session;
    std::string playerName;  // players only
};

class Authenticator {
public:
    Authenticator(Store& store, const ServicesSettings& settings, std::unique_ptr<PlatformVerifier> verifier,
                  NowFunction now);

    SignInResult SignInAnonymous(const std::string& env, const std::string& installId);
    SignInResult SignInPlatform(const std::string& env, const std::string& provider, const std::string& accountId,
                                const std::string& code);
    SignInResult SignInServer(const std::string& env, const std::string& credential, const std::string& serverName);
    SignInResult SignInAdmin(const std::string& env, const std::string& credential);

    // The live session of a bearer token; throws ApiError 401 for a missing, unknown or expired one.
    // Sessions are checked from memory; the store is asked only for tokens not seen since start.
    SessionRow Authenticate(const std::string& authorizationHeader);
    void SignOut(const SessionRow& session);
    // Drops expired sessions from memory (the store's rows are deleted by the housekeeping).
    void ForgetExpiredSessions(int64_t nowMs);

    // Stores `name` with a fresh "#dddd" discriminator and returns the stored name.
    std::string SetPlayerName(const std::string& env, const std::string& playerId, const std::string& name);

    static void CheckEnvironment(const ServicesSettings& settings, const std::string& env);

private:
    SignInResult SignInPlayer(const std::string& env, const std::string& provider, const std::string& subject);
    SignInResult Issue(const std::string& env, const std::string& subject, Role role);
    std::string WithDiscriminator(const std::string& name) const;
    void Remember(const SessionRow& session, uint64_t signOutsSeen);

    Store& store_;
    const ServicesSettings& settings_;
    std::unique_ptr<PlatformVerifier> verifier_;
    NowFunction now_;

    // Token hash -> session. Bounded; past the bound new sessions are looked up in the store.
    std::shared_mutex sessionsMutex_;
    std::unordered_map<std::string, SessionRow> sessions_;
    uint64_t signOuts_ = 0;  // a lookup that raced a sign-out does not put the session back
};

// Names as the game sends them: 1..50 bytes of display-safe UTF-8 (DisplayText.h), no '#'.
bool IsValidPlayerName(const std::string& name);

}  // namespace bm::services
