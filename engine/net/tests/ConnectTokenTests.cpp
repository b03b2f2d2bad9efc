// Connect tokens: layout, signature and the server's admission checks.
#include "engine/net/ConnectToken.h"
#include "engine/net/ConnectTokenVerifier.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace bm {
namespace {

ConnectTokenKey Key(uint8_t fill) {
    ConnectTokenKey key;
    key.fill(fill);
    return key;
}

ConnectToken Token(std::string playerId = "player-1") {
    ConnectToken t;
    t.playerId = std::move(playerId);
    t.server = *Endpoint::Parse("10.1.2.3", 7979);
    t.expiryUnixSeconds = 1000;
    t.nonce = ConnectToken::RandomNonce();
    return t;
}

TEST(ConnectTokenTest, EncodesTheDocumentedLayoutAndDecodesIt) {
    ConnectToken t = Token("ab");
    t.nonce.fill(0x11);
    const auto bytes = t.Encode(Key(1));
    ASSERT_TRUE(bytes);
    ASSERT_EQ(bytes->size(), 66u);
    EXPECT_EQ((*bytes)[0], 1);
    EXPECT_EQ((*bytes)[1], 2);
    EXPECT_EQ((*bytes)[2], 'a');
    EXPECT_EQ((*bytes)[4], 10);   // address in dotted order
    EXPECT_EQ((*bytes)[7], 3);
    EXPECT_EQ((*bytes)[8], 7979 & 0xff);
    EXPECT_EQ((*bytes)[10], 1000 & 0xff);
    EXPECT_EQ((*bytes)[18], 0x11);

    const auto back = ConnectToken::Decode(*bytes, Key(1));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->playerId, "ab");
    EXPECT_EQ(back->server, t.server);
    EXPECT_EQ(back->expiryUnixSeconds, 1000u);
    EXPECT_EQ(back->nonce, t.nonce);
}

TEST(ConnectTokenTest, RefusesToEncodeWhatTheLayoutCannotHold) {
    EXPECT_TRUE(Token(std::string(61, 'p')).Encode(Key(1)));
    EXPECT_FALSE(Token(std::string(62, 'p')).Encode(Key(1)));
    EXPECT_FALSE(Token("\xff\xfe").Encode(Key(1)));
    ConnectToken v6 = Token();
    v6.server = Endpoint::LoopbackIpv6(1);
    EXPECT_FALSE(v6.Encode(Key(1)));
}

TEST(ConnectTokenTest, VerifierRefusesBadExpiredForeignAndReplayedTokens) {
    const Endpoint server = Endpoint::AnyIpv4(7979);
    ConnectTokenVerifier verifier(Key(1), server);
    const auto good = *Token().Encode(Key(1));

    auto tampered = *Token().Encode(Key(1));
    tampered[3] ^= 1;
    auto truncated = good;
    truncated.pop_back();
    auto wrongLength = *Token().Encode(Key(1));
    wrongLength[1] = 3;

    ConnectToken foreignPort = Token();
    foreignPort.server = foreignPort.server.WithPort(8000);

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        uint64_t now;
        ConnectTokenError expected;
    };
    const Case cases[] = {
        {"other key", *Token().Encode(Key(2)), 10, ConnectTokenError::BadSignature},
        {"tampered", tampered, 10, ConnectTokenError::BadSignature},
        {"truncated", truncated, 10, ConnectTokenError::Malformed},
        {"length byte", wrongLength, 10, ConnectTokenError::Malformed},
        {"empty", {}, 10, ConnectTokenError::Malformed},
        {"expired", *Token().Encode(Key(1)), 1000, ConnectTokenError::Expired},
        {"wrong port", *foreignPort.Encode(Key(1)), 10, ConnectTokenError::WrongServer},
        {"good", good, 10, ConnectTokenError::None},
        {"replayed", good, 11, ConnectTokenError::Replayed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(verifier.Verify(c.bytes, c.now), c.expected);
    }

    // With a known public address the token must name it.
    ConnectTokenVerifier strict(Key(1), *Endpoint::Parse("10.9.9.9", 7979));
    EXPECT_EQ(strict.Verify(*Token().Encode(Key(1)), 10), ConnectTokenError::WrongServer);
}

TEST(ConnectTokenTest, NoncesAreForgottenOnlyAfterTheirExpiry) {
    ConnectTokenVerifier verifier(Key(1), Endpoint::AnyIpv4(7979), 2);
    EXPECT_EQ(verifier.Verify(*Token().Encode(Key(1)), 10), ConnectTokenError::None);
    EXPECT_EQ(verifier.Verify(*Token().Encode(Key(1)), 10), ConnectTokenError::None);
    // Full of live nonces: refuse rather than forget one.
    EXPECT_EQ(verifier.Verify(*Token().Encode(Key(1)), 10), ConnectTokenError::TooManyTokens);
    ConnectToken later = Token();
    later.expiryUnixSeconds = 5000;
    EXPECT_EQ(verifier.Verify(*later.Encode(Key(1)), 1000), ConnectTokenError::None);
    EXPECT_EQ(verifier.RememberedNonces(), 1u);
}

TEST(ConnectTokenTest, KeysParseFromHexOnly) {
    const std::string hex(64, 'A');
    const auto key = ParseConnectTokenKey(hex);
    ASSERT_TRUE(key);
    EXPECT_EQ((*key)[0], 0xaa);
    EXPECT_FALSE(ParseConnectTokenKey(std::string(63, 'a')));
    EXPECT_FALSE(ParseConnectTokenKey(std::string(64, 'g')));

    setenv("BM_TEST_TOKEN_KEY", std::string(64, '0').c_str(), 1);
    EXPECT_EQ(ConnectTokenKeyFromEnvironment("BM_TEST_TOKEN_KEY"), Key(0));
    unsetenv("BM_TEST_TOKEN_KEY");
    EXPECT_FALSE(ConnectTokenKeyFromEnvironment("BM_TEST_TOKEN_KEY"));
}

}  // namespace
}  // namespace bm
