// Checks a phone-platform sign-in code and names the account it proves. The real platform
// verifiers need their vendors' servers; the development verifier checks locally signed codes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace bm::services {

class PlatformVerifier {
public:
    virtual ~PlatformVerifier() = default;
    // The verified account id, or nullopt when the code does not prove `accountId`.
    virtual std::optional<std::string> Verify(const std::string& provider, const std::string& accountId,
                                              const std::string& code, int64_t nowUnix) = 0;
};

// Codes are "<expiry unix seconds>.<hex HMAC-SHA-512-256>" over "brackmoor-dev|provider|accountId|expiry",
// keyed with the BLAKE2b hash of the configured development key. Valid until expiry, at most a day ahead.
class DevPlatformVerifier final : public PlatformVerifier {
public:
    explicit DevPlatformVerifier(std::string key);
    std::optional<std::string> Verify(const std::string& provider, const std::string& accountId,
                                      const std::string& code, int64_t nowUnix) override;
    // For development tools and tests.
    static std::string MakeCode(const std::string& key, const std::string& provider, const std::string& accountId,
                                int64_t expiresUnix);

private:
    std::string key_;
};

}  // namespace bm::services
