// Fuzzes the connect token's text form: decoding and verifying any text, and the round trip of a
// token issued for any player id (it must verify and give the same id back).
#include "services/tokens/ConnectToken.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr int64_t kNow = 1'738'152'000;

const bm::services::ConnectKey& Key() {
    static const bm::services::ConnectKey key = [] {
        bm::services::ConnectKey k{};
        for (size_t i = 0; i < k.size(); ++i) k[i] = static_cast<unsigned char>(i * 7 + 1);
        return k;
    }();
    return key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using bm::services::ConnectToken;
    const std::string text(reinterpret_cast<const char*>(data), size);
    ConnectToken::DecodeText(text);
    ConnectToken::Verify(text, Key(), "127.0.0.1", 7979, kNow);

    const std::string token = ConnectToken::Issue(Key(), {text, "127.0.0.1", 7979, kNow + 60, ""});
    if (token.empty()) return 0;  // not a player id a token can carry
    const auto check = ConnectToken::Verify(token, Key(), "127.0.0.1", 7979, kNow);
    if (!check.Ok() || check.claims.playerId != text) std::abort();
    if (ConnectToken::Verify(token, Key(), "127.0.0.1", 7979, kNow + 61).error != bm::services::ConnectTokenError::Expired) {
        std::abort();
    }
    return 0;
}
