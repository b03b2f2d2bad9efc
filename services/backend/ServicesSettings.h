// Settings of brackmoor-services. Built-in values are harmless defaults; every secret is empty
// until a settings file, the environment (BRACKMOOR_SERVICES_*) or a command-line flag sets it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace bm::services {

struct ServicesSettings {
    std::string address = "127.0.0.1";
    uint16_t port = 8480;  // 0 picks a free port (tests)
    std::string databasePath = "brackmoor-services.db";
    std::vector<std::string> environments = {"qa", "production"};
    // Requests handled at once. Connections are read by I/O threads of their own; a handler waiting
    // for its write's commit holds one of these, so they also bound the writes one commit carries.
    int threads = 256;

    // Connections. A request's line, headers and body (and a TLS handshake) must arrive within
    // requestReadSeconds; an idle connection closes after keepAliveSeconds.
    int maxConnections = 512;
    int maxConnectionsPerAddress = 16;
    int64_t requestReadSeconds = 10;
    int64_t keepAliveSeconds = 5;

    // TLS: with both set the services speak HTTPS only (PEM files; the certificate file holds the
    // chain from the server's certificate up).
    std::string tlsCertificateFile;
    std::string tlsPrivateKeyFile;

    // Secrets. An empty credential or key switches its sign-in off.
    std::string serverCredential;
    std::string adminCredential;
    std::string devPlatformKey;  // key of the development platform-code verifier

    int64_t sessionTtlSeconds = 24 * 3600;
    size_t maxBodyBytes = 64 * 1024;
    double rateLimitPerSecond = 50;  // per remote address, before authentication
    double rateLimitBurst = 100;

    // Cloud save.
    size_t maxRecordValueBytes = 16 * 1024;
    int maxRecordsPerPlayer = 64;

    // Leaderboards.
    double maxScore = 10'000'000;  // survival seconds
    size_t maxMetadataBytes = 512;

    // Fleet and matchmaker.
    int64_t serverStaleSeconds = 15;
    int64_t playerCountStaleSeconds = 30;
    int64_t ticketTimeoutSeconds = 60;
    int64_t connectTokenSeconds = 60;
    std::string capacityMessage = "AllocationError: request error: maximum capacity reached";

    // Local launcher of dedicated servers (the embedded default).
    bool launcherEnabled = true;
    std::string serverProgram = "brackmoor-server";
    uint16_t launcherFirstPort = 7979;
    int launcherMaxServers = 4;
    int64_t launcherStartupSeconds = 30;
    int64_t launcherIdleSeconds = 300;

    // Telemetry sink.
    std::string telemetryPath = "brackmoor-telemetry.jsonl";
    size_t telemetryMaxBytes = 8 * 1024 * 1024;
    int telemetryKeepFiles = 3;
    std::string telemetryForwardUrl;  // empty: not forwarded

    // Name placed in front of the discriminator for players who never set one.
    std::string defaultPlayerName = "Player";
};

// Applies a JSON settings file over `settings`; unknown members are an error so typos show.
// Throws std::runtime_error with a clear message.
void LoadSettingsFile(const std::string& path, ServicesSettings& settings);
// The same for the text of a settings file; `origin` names it in messages.
void LoadSettingsText(std::string_view text, const std::string& origin, ServicesSettings& settings);

// Applies BRACKMOOR_SERVICES_<NAME> variables (NAME = member name in upper snake case, e.g.
// BRACKMOOR_SERVICES_ADMIN_CREDENTIAL); `getEnv` returns nullptr for unset variables.
void ApplyEnvironment(const std::function<const char*(const char*)>& getEnv, ServicesSettings& settings);

// Checks ranges; throws std::runtime_error naming the bad value.
void ValidateSettings(const ServicesSettings& settings);

}  // namespace bm::services
