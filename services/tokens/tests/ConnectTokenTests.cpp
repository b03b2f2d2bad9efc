// Connect tokens: a token verifies only with its server's key, before expiry, for its server.
#include "services/tokens/ConnectToken.h"

#include <gtest/gtest.h>

namespace bm::services {
namespace {

// Exercises issuing, verifying, decoding and key hex with fixed clock values, so no result depends
// on the real time. Claims gives the shared starting point, a token that expires at 1'000'100, 100
// seconds after the usual now of 1'000'000. Each refusal case departs from that valid set-up in
// one respect, so the expected error can be put down to that change.
ConnectTokenClaims Claims() {
    return {"player-1", "10.0.0.5", 7979, 1'000'100, ""};
}

TEST(ConnectToken, VerifiesWithItsKeyAndKeepsClaims) {
    const ConnectKey key = ConnectToken::GenerateKey();
    const std::string token = ConnectToken::Issue(key, Claims());
    const auto check = ConnectToken::Verify(token, key, "10.0.0.5", 7979, 1'000'000);
    ASSERT_TRUE(check.Ok()) << ConnectToken::ErrorName(check.error);
    EXPECT_EQ(check.claims.playerId, "player-1");
    EXPECT_EQ(check.claims.expiresAtUnix, 1'000'100);
    // Claims passes an empty nonce, so this is the random one Issue put in: 16 bytes shown as 32
    // hex digits.
    EXPECT_EQ(check.claims.nonce.size(), 32u);
    EXPECT_NE(ConnectToken::Issue(key, Claims()), token) << "each token gets its own nonce";
}

TEST(ConnectToken, RefusesEveryWrongCase) {
    const ConnectKey key = ConnectToken::GenerateKey();
    const std::string token = ConnectToken::Issue(key, Claims());
    std::string tampered = token;
    // Choosing between 'A' and 'B' guarantees a real change that is still valid base64url, so the
    // text decodes and the failure comes from authentication.
    tampered[tampered.size() - 50] = tampered[tampered.size() - 50] == 'A' ? 'B' : 'A';  // inside the nonce
    struct Case {
        std::string token;
        ConnectKey key;
        std::string address;
        uint16_t port;
        int64_t now;
        ConnectTokenError expected;
    };
    // The two time cases sit right on the limits. Expired uses a now equal to the expiry, and
    // TooLongLived uses a now that puts the expiry kMaxConnectTokenSeconds + 1 seconds ahead, one
    // more than is allowed.
    const Case cases[] = {
        {token, ConnectToken::GenerateKey(), "10.0.0.5", 7979, 1'000'000, ConnectTokenError::BadSignature},
        {tampered, key, "10.0.0.5", 7979, 1'000'000, ConnectTokenError::BadSignature},
        {token, key, "10.0.0.5", 7979, 1'000'100, ConnectTokenError::Expired},
        {token, key, "10.0.0.6", 7979, 1'000'000, ConnectTokenError::WrongServer},
        {token, key, "10.0.0.5", 7980, 1'000'000, ConnectTokenError::WrongServer},
        {"garbage", key, "10.0.0.5", 7979, 1'000'000, ConnectTokenError::Malformed},
        {"BMCT2.x", key, "10.0.0.5", 7979, 1'000'000, ConnectTokenError::Malformed},
        {token, key, "10.0.0.5", 7979, 1'000'100 - kMaxConnectTokenSeconds - 1, ConnectTokenError::TooLongLived},
        // Cut short, it no longer authenticates.
        {token.substr(0, token.size() - 3), key, "10.0.0.5", 7979, 1'000'000, ConnectTokenError::BadSignature},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ConnectToken::Verify(c.token, c.key, c.address, c.port, c.now).error, c.expected)
            << c.token;
    }
}

TEST(ConnectToken, WhoATokenIsForCannotBeReadOffTheWire) {
    const ConnectKey key = ConnectToken::GenerateKey();
    ConnectTokenClaims claims = Claims();
    claims.playerId = "a-very-recognisable-player";
    const auto bytes = ConnectToken::DecodeText(ConnectToken::Issue(key, claims));
    ASSERT_TRUE(bytes);
    // The search runs on the decoded bytes because base64url would hide the id in the token text
    // even if it were not encrypted. The Verify below shows that the id is still carried and comes
    // back with the key.
    const std::string wire(bytes->begin(), bytes->end());
    EXPECT_EQ(wire.find(claims.playerId), std::string::npos);
    EXPECT_EQ(ConnectToken::Verify(ConnectToken::Issue(key, claims), key, "10.0.0.5", 7979, 1'000'000).claims.playerId,
              claims.playerId);
}

TEST(ConnectToken, KeyHexRoundTripAndRejectsBadText) {
    const ConnectKey key = ConnectToken::GenerateKey();
    const std::string hex = ConnectToken::KeyToHex(key);
    EXPECT_EQ(hex.size(), 64u);
    EXPECT_EQ(ConnectToken::KeyFromHex(hex), key);
    // Dropping two digits leaves 62 and fails the length check; 64 times 'z' passes that check and
    // has to be refused by the hex parse.
    EXPECT_FALSE(ConnectToken::KeyFromHex(hex.substr(2)));
    EXPECT_FALSE(ConnectToken::KeyFromHex(std::string(64, 'z')));
}

}  // namespace
}  // namespace bm::services
