// Resolution of the services address and time-outs.
#include "engine/services/ServicesConfig.h"

#include "engine/core/Log.h"

#include <charconv>

namespace bm {
namespace {

// The environment wins over the settings, and an empty value in either counts as unset. A nullopt
// result leaves the caller's default in place.
std::optional<std::string> Lookup(const Settings& settings, const ServicesConfig::GetEnv& getEnv, const char* env,
                                  const char* key) {
    if (getEnv) {
        if (const char* v = getEnv(env); v != nullptr && *v != '\0') return std::string(v);
    }
    if (settings.HasKey(key)) {
        std::string v = settings.GetString(key);
        // An empty string result leads to a second read as an integer, so a stored 5000 comes back
        // as "5000" and callers parse one form only. Negative numbers count as unset.
        if (v.empty()) {
            const int i = settings.GetInt(key, -1);
            if (i >= 0) v = std::to_string(i);
        }
        if (!v.empty()) return v;
    }
    return std::nullopt;
}

}  // namespace

bool ServicesConfig::IsValidBaseUrl(std::string_view url) {
    std::string_view rest;
    if (url.starts_with("http://")) {
        rest = url.substr(7);
    } else if (url.starts_with("https://")) {
        rest = url.substr(8);
    } else {
        return false;
    }
    if (rest.empty() || rest.front() == '/' || rest.front() == ':') return false;
    // The allowed set has no '?', '#', '@', '%' or whitespace, which rules out queries, fragments,
    // user info and escapes.
    for (const char c : rest) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '-' || c == '_' || c == ':' || c == '/' || c == '[' || c == ']';
        if (!plain) return false;
    }
    return true;
}

ServicesConfig ServicesConfig::Resolve(const Settings& settings, const GetEnv& getEnv) {
    ServicesConfig config;
    if (const auto url = Lookup(settings, getEnv, kBaseUrlEnv, kBaseUrlSetting)) {
        if (IsValidBaseUrl(*url)) {
            config.baseUrl = *url;
            while (config.baseUrl.size() > 1 && config.baseUrl.back() == '/') config.baseUrl.pop_back();
        } else {
            Log::Warning("[Services] The services address '{0}' is not an http(s) address; using {1}", *url,
                         kDefaultBaseUrl);
        }
    }
    // The path is taken as given; the file is not opened or checked here.
    if (const auto ca = Lookup(settings, getEnv, kCaFileEnv, kCaFileSetting)) config.caFile = *ca;
    if (const auto text = Lookup(settings, getEnv, kTimeoutEnv, kTimeoutSetting)) {
        int ms = 0;
        const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), ms);
        // Comparing `end` rejects trailing text such as "5000ms", which from_chars alone would
        // accept as 5000.
        if (ec == std::errc() && end == text->data() + text->size() && ms >= 100 && ms <= 120'000) {
            config.timeoutMs = ms;
            // Connecting never gets longer than the whole time-out.
            config.connectTimeoutMs = std::min(ms, kDefaultConnectTimeoutMs);
        } else {
            Log::Warning("[Services] The services time-out '{0}' is not 100 to 120000 ms; using {1} ms", *text,
                         kDefaultTimeoutMs);
        }
    }
    return config;
}

}  // namespace bm
