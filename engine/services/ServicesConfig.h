// Where the online services are and how long a call may take: from the environment first (set by
// whoever runs the program), then the device-local settings, then the loopback default.
#pragma once

#include "engine/core/Settings.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace bm {

struct ServicesConfig {
    static constexpr const char* kDefaultBaseUrl = "http://127.0.0.1:8480";
    static constexpr int kDefaultTimeoutMs = 10'000;
    static constexpr int kDefaultConnectTimeoutMs = 3'000;

    static constexpr const char* kBaseUrlEnv = "BRACKMOOR_SERVICES_URL";
    static constexpr const char* kBaseUrlSetting = "ServicesBaseUrl";
    static constexpr const char* kTimeoutEnv = "BRACKMOOR_SERVICES_TIMEOUT_MS";
    static constexpr const char* kTimeoutSetting = "ServicesTimeoutMs";
    // PEM file of the certificate authorities an https:// services address is checked against;
    // without one the system's store is used. The certificate is always checked, host name included.
    static constexpr const char* kCaFileEnv = "BRACKMOOR_SERVICES_CA_FILE";
    static constexpr const char* kCaFileSetting = "ServicesCaFile";
    // The dedicated server's credential; the same variable the backend reads, so one machine needs
    // it once. Never logged.
    static constexpr const char* kServerCredentialEnv = "BRACKMOOR_SERVICES_SERVER_CREDENTIAL";
    static constexpr const char* kServerCredentialSetting = "ServicesServerCredential";

    using GetEnv = std::function<const char*(const char*)>;

    std::string baseUrl = kDefaultBaseUrl;
    int timeoutMs = kDefaultTimeoutMs;
    int connectTimeoutMs = kDefaultConnectTimeoutMs;
    std::string caFile;  // empty: the system's certificate authorities

    // A bad address or time-out is logged and replaced by the default.
    static ServicesConfig Resolve(const Settings& settings, const GetEnv& getEnv);

    // "http://host[:port][/prefix]" or "https://..."; no user info, query or fragment.
    static bool IsValidBaseUrl(std::string_view url);
};

}  // namespace bm
