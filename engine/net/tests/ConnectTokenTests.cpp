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

TEST(ConnectTokenTest, EncodesTheDocumentedLayoutAndOnlyItsServerCanReadIt) {
    const std::string id = "player-secret-id";
    ConnectToken t = Token(id);
    // A known, repeated byte, so that the search of the wire below has a pattern to look for.
    t.nonce.fill(0x11);
    const auto bytes = t.Encode(Key(1));
    ASSERT_TRUE(bytes);
    // The id has 16 characters, so the token takes 88 bytes.
    ASSERT_EQ(bytes->size(), 72u + id.size());
    EXPECT_EQ((*bytes)[0], 2);
    EXPECT_EQ((*bytes)[1], 10);  // address in dotted order
    EXPECT_EQ((*bytes)[4], 3);
    // Numbers go low byte first: 7979 is 0x1f2b, so byte 5 is 0x2b, and the expiry 1000 is 0x03e8,
    // so byte 7 is 0xe8.
    EXPECT_EQ((*bytes)[5], 7979 & 0xff);
    EXPECT_EQ((*bytes)[7], 1000 & 0xff);
    // Who it is for and its nonce cannot be read off the wire.
    const std::string wire(bytes->begin(), bytes->end());
    EXPECT_EQ(wire.find(id), std::string::npos);
    EXPECT_EQ(wire.find(std::string(8, '\x11')), std::string::npos);
    // Sealed anew each time: the same claims never give the same bytes.
    EXPECT_NE(*t.Encode(Key(1)), *bytes);

    const auto back = ConnectToken::Decode(*bytes, Key(1));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->playerId, id);
    EXPECT_EQ(back->server, t.server);
    EXPECT_EQ(back->expiryUnixSeconds, 1000u);
    EXPECT_EQ(back->nonce, t.nonce);
    // Starts as None so that BadSignature can only have come from Decode.
    ConnectTokenError error = ConnectTokenError::None;
    EXPECT_FALSE(ConnectToken::Decode(*bytes, Key(2), &error));
    EXPECT_EQ(error, ConnectTokenError::BadSignature);
    // Every byte, public or private, is covered.
    for (size_t i = 0; i < bytes->size(); ++i) {
        // A new copy each time, so exactly one bit differs from the valid token.
        auto altered = *bytes;
        altered[i] ^= 0x40;
        EXPECT_FALSE(ConnectToken::Decode(altered, Key(1))) << i;
    }
}

// 61 bytes is the longest id that fits. The bytes 0xff and 0xfe never occur in UTF-8, and the
// address field has four bytes, too few for IPv6.
TEST(ConnectTokenTest, RefusesToEncodeWhatTheLayoutCannotHold) {
    EXPECT_TRUE(Token(std::string(61, 'p')).Encode(Key(1)));
    EXPECT_FALSE(Token(std::string(62, 'p')).Encode(Key(1)));
    EXPECT_FALSE(Token("\xff\xfe").Encode(Key(1)));
    ConnectToken v6 = Token();
    v6.server = Endpoint::LoopbackIpv6(1);
    EXPECT_FALSE(v6.Encode(Key(1)));
}

TEST(ConnectTokenTest, VerifierRefusesBadExpiredForeignReplayedAndFarFutureTokens) {
    const Endpoint server = Endpoint::AnyIpv4(7979);
    ConnectTokenVerifier verifier(Key(1), server);
    const auto good = *Token().Encode(Key(1));

    auto tampered = *Token().Encode(Key(1));
    tampered[3] ^= 1;
    auto truncated = good;
    truncated.pop_back();
    auto oldVersion = *Token().Encode(Key(1));
    // The version is checked ahead of the signature, so this gives Malformed, where other altered
    // bytes give BadSignature.
    oldVersion[0] = 1;

    ConnectToken foreignPort = Token();
    foreignPort.server = foreignPort.server.WithPort(8000);

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        uint64_t now;
        ConnectTokenError expected;
    };
    // Token() expires at 1000.
    const Case cases[] = {
        {"other key", *Token().Encode(Key(2)), 900, ConnectTokenError::BadSignature},
        {"tampered", tampered, 900, ConnectTokenError::BadSignature},
        {"truncated", truncated, 900, ConnectTokenError::BadSignature},
        {"version byte", oldVersion, 900, ConnectTokenError::Malformed},
        {"empty", {}, 900, ConnectTokenError::Malformed},
        {"expired", *Token().Encode(Key(1)), 1000, ConnectTokenError::Expired},
        {"too far ahead", *Token().Encode(Key(1)), 1000 - ConnectToken::MaxLifetimeSeconds - 1, ConnectTokenError::TooLongLived},
        {"wrong port", *foreignPort.Encode(Key(1)), 900, ConnectTokenError::WrongServer},
        {"good", good, 900, ConnectTokenError::None},
        {"replayed", good, 901, ConnectTokenError::Replayed},
    };
    // One verifier takes the cases in turn, so their order counts: "good" must precede "replayed",
    // which sends the same bytes a second later. "truncated" shares that nonce too, and its
    // refusal must not use it up. "expired" runs at exactly 1000, showing that a token is already
    // dead in its expiry second.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(verifier.Verify(c.bytes, c.now), c.expected);
    }

    // With a known public address the token must name it.
    ConnectTokenVerifier strict(Key(1), *Endpoint::Parse("10.9.9.9", 7979));
    EXPECT_EQ(strict.Verify(*Token().Encode(Key(1)), 900), ConnectTokenError::WrongServer);
}

TEST(ConnectTokenTest, NoncesAreForgottenOnlyAfterTheirExpiryAndSurviveANewKey) {
    // Room for two nonces, which the next two tokens fill.
    ConnectTokenVerifier verifier(Key(1), Endpoint::AnyIpv4(7979), 2);
    EXPECT_EQ(verifier.Verify(*Token().Encode(Key(1)), 900), ConnectTokenError::None);
    const ConnectToken used = Token();
    EXPECT_EQ(verifier.Verify(*used.Encode(Key(1)), 900), ConnectTokenError::None);
    // Full of live nonces: refuse rather than forget one.
    EXPECT_EQ(verifier.Verify(*Token().Encode(Key(1)), 900), ConnectTokenError::TooManyTokens);
    // Registered again under another key: a nonce already used stays used.
    verifier.SetKey(Key(2));
    // The same claims and nonce sealed under the new key, at 950 and so before expiry. The answer
    // is Replayed although the memory is still full, so a known nonce is reported ahead of the
    // lack of room.
    EXPECT_EQ(verifier.Verify(*used.Encode(Key(2)), 950), ConnectTokenError::Replayed);
    ConnectToken later = Token();
    later.expiryUnixSeconds = 1500;
    // At 1000 both earlier nonces have expired and make room, leaving just this one to be
    // remembered.
    EXPECT_EQ(verifier.Verify(*later.Encode(Key(2)), 1000), ConnectTokenError::None);
    EXPECT_EQ(verifier.RememberedNonces(), 1u);
}

TEST(ConnectTokenTest, KeysParseFromHexOnly) {
    // 64 digits, two for each of the key's 32 bytes. Upper case is accepted, and "AA" becomes
    // 0xaa.
    const std::string hex(64, 'A');
    const auto key = ParseConnectTokenKey(hex);
    ASSERT_TRUE(key);
    EXPECT_EQ((*key)[0], 0xaa);
    EXPECT_FALSE(ParseConnectTokenKey(std::string(63, 'a')));
    EXPECT_FALSE(ParseConnectTokenKey(std::string(64, 'g')));

    // The last argument replaces a value the environment may already hold. The variable belongs to
    // the whole process, so it is removed again below, which also sets up the check for an absent
    // key.
    setenv("BM_TEST_TOKEN_KEY", std::string(64, '0').c_str(), 1);
    EXPECT_EQ(ConnectTokenKeyFromEnvironment("BM_TEST_TOKEN_KEY"), Key(0));
    unsetenv("BM_TEST_TOKEN_KEY");
    EXPECT_FALSE(ConnectTokenKeyFromEnvironment("BM_TEST_TOKEN_KEY"));
}

}  // namespace
}  // namespace bm
