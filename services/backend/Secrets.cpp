// Secret helpers over libsodium.
#include "services/backend/Secrets.h"

#include <sodium.h>

#include <stdexcept>

namespace bm::services {
namespace {

// Session tokens, random ids, hashes and secret comparison come from libsodium, and each method
// makes sure the library is initialised before using it. sodium_init may be called again and
// again: it returns 1 once the library is ready, so only a negative result throws.
void EnsureSodium() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
}

}  // namespace

std::string Secrets::NewSessionToken() {
    EnsureSodium();
    unsigned char raw[32];
    randombytes_buf(raw, sizeof raw);
    const int variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
    std::string out(sodium_base64_encoded_len(sizeof raw, variant), '\0');
    sodium_bin2base64(out.data(), out.size(), raw, sizeof raw, variant);
    // The encoded length counts the terminating NUL, which is cut off here: 32 bytes give 43
    // characters, 48 with the prefix.
    out.resize(std::char_traits<char>::length(out.c_str()));
    return "bms1_" + out;
}

std::string Secrets::Hash(std::string_view text) {
    EnsureSodium();
    unsigned char hash[32];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                       nullptr, 0);
    char hex[sizeof hash * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
    return hex;
}

std::string Secrets::RandomHex(size_t bytes) {
    EnsureSodium();
    std::string raw(bytes, '\0');
    randombytes_buf(raw.data(), raw.size());
    std::string hex(bytes * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
    // sodium_bin2hex also writes a NUL; without it 8 bytes give 16 digits.
    hex.pop_back();
    return hex;
}

uint32_t Secrets::RandomBelow(uint32_t bound) {
    EnsureSodium();
    return randombytes_uniform(bound);
}

bool Secrets::Equal(std::string_view given, std::string_view expected) {
    if (expected.empty()) return false;
    // Hash first so the comparison length does not depend on the secret.
    const std::string a = Hash(given);
    const std::string b = Hash(expected);
    // Both hashes are 64 hex digits whatever the inputs' lengths, so one size covers both.
    return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace bm::services
