// Handshake, server time, RPC framing and command stream codecs: round trips and malformed input.
#include "engine/net/CommandStream.h"
#include "engine/net/Handshake.h"
#include "engine/net/RpcFrame.h"
#include "engine/net/RpcFrameReader.h"
#include "engine/net/ServerTimeMessage.h"
#include "engine/net/tests/TestInput.h"

#include <gtest/gtest.h>

#include <vector>

namespace bm {
namespace {

using testing_net::TestInput;
using testing_net::TestInputCodec;

// Encodes each message, decodes it and compares the fields, then gives the decoders damaged bytes
// and expects them to refuse. The bad packets are made mostly from good ones by cutting,
// lengthening or overwriting a byte or two, so each refusal has one cause. Failure shows
// differently by codec: handshake messages decode to an empty result, the RPC frame reader stops
// and reports the packet malformed, and the command stream reader returns 0 commands. The
// overwritten offsets follow the wire layout, so a change to the layout has to be carried over
// here.
TEST(HandshakeTest, MessagesRoundTripAndRejectAnyWrongLength) {
    HandshakeRequest request{NetworkProtocol::Version, 0x1122334455667788ull, 42, {1, 2, 3}};
    const auto bytes = request.Encode();
    const auto back = HandshakeRequest::Decode(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->rpcCollectionHash, request.rpcCollectionHash);
    EXPECT_EQ(back->ghostCollectionHash, 42u);
    EXPECT_EQ(back->token, request.token);

    auto longer = bytes;
    longer.push_back(0);
    const std::vector<uint8_t> shorterConst(bytes.begin(), bytes.end() - 1);
    auto shorter = shorterConst;
    auto wrongType = bytes;
    wrongType[0] = static_cast<uint8_t>(NetworkMessageType::Rpc);
    auto hugeToken = bytes;
    // Bytes 21 and 22 are the token's length, which now claims 65535 bytes while only 3 follow.
    hugeToken[21] = 0xff;
    hugeToken[22] = 0xff;
    std::vector<uint8_t> empty;
    for (const std::vector<uint8_t>* bad : {&longer, &shorter, &wrongType, &hugeToken, &empty})
        EXPECT_FALSE(HandshakeRequest::Decode(*bad));

    HandshakeAccept accept{7, NetworkTick(100), 60, 30, 1};
    const auto acceptBack = HandshakeAccept::Decode(accept.Encode());
    ASSERT_TRUE(acceptBack);
    EXPECT_EQ(acceptBack->networkId, 7);
    EXPECT_EQ(acceptBack->serverTick, NetworkTick(100));
    EXPECT_EQ(acceptBack->networkTickRate, 30);
    HandshakeAccept zeroId = accept;
    // Encoding accepts the zero; it is the decoder that must refuse it, since an id of 0 means no
    // id at all.
    zeroId.networkId = 0;
    EXPECT_FALSE(HandshakeAccept::Decode(zeroId.Encode()));

    const auto refuse = HandshakeRefuse::Decode(HandshakeRefuse{NetworkStreamDisconnectReason::AuthenticationFailure}.Encode());
    ASSERT_TRUE(refuse);
    EXPECT_EQ(refuse->reason, NetworkStreamDisconnectReason::AuthenticationFailure);
    EXPECT_FALSE(HandshakeRefuse::Decode(std::vector<uint8_t>{3, 200}));

    // The age is negative to show that its sign survives the trip.
    const ServerTimeMessage time{NetworkTick(9), NetworkTick(11), -300};
    const auto timeBack = ServerTimeMessage::Decode(time.Encode());
    ASSERT_TRUE(timeBack);
    EXPECT_EQ(timeBack->newestCommandTick, NetworkTick(11));
    EXPECT_EQ(timeBack->commandAge, -300);
}

TEST(RpcFrameTest, FramesRoundTripIncludingEmptyPayloads) {
    std::vector<uint8_t> packet;
    const std::vector<uint8_t> a = {1, 2, 3};
    ASSERT_TRUE(RpcFrame::Append(packet, 5, a));
    ASSERT_TRUE(RpcFrame::Append(packet, 0, {}));
    // An index above 255 needs both of its bytes, so one that is dropped or swapped would show.
    ASSERT_TRUE(RpcFrame::Append(packet, 0x1234, a));
    // One type byte, three frame headers of 4 bytes (index and length, 2 each) and payloads of 3,
    // 0 and 3 bytes: 19 in all.
    EXPECT_EQ(packet.size(), 1u + 3 * 4 + 6);

    RpcFrameReader reader(packet);
    RpcFrame f;
    ASSERT_TRUE(reader.Next(f));
    EXPECT_EQ(f.rpcIndex, 5);
    EXPECT_EQ(std::vector<uint8_t>(f.payload.begin(), f.payload.end()), a);
    ASSERT_TRUE(reader.Next(f));
    EXPECT_TRUE(f.payload.empty());
    ASSERT_TRUE(reader.Next(f));
    EXPECT_EQ(f.rpcIndex, 0x1234);
    // Next returns false at a proper end and on an error alike, so a caller has to ask IsMalformed
    // to tell them apart.
    EXPECT_FALSE(reader.Next(f));
    EXPECT_FALSE(reader.IsMalformed());

    // One byte over the limit: Append must refuse it, and its result has to be checked because
    // nothing else reports the failure.
    std::vector<uint8_t> big(RpcFrame::MaxPayloadSize + 1);
    EXPECT_FALSE(RpcFrame::Append(packet, 1, big));
}

TEST(RpcFrameTest, TruncatedOrLyingFramesMarkThePacketMalformed) {
    std::vector<uint8_t> packet;
    RpcFrame::Append(packet, 1, std::vector<uint8_t>{9, 9});
    RpcFrame::Append(packet, 2, std::vector<uint8_t>{8, 8});
    // The packet is 13 bytes: the type, then two frames of 4 + 2. The cuts run from 1 to 12, so
    // the type byte is always there.
    for (size_t cut = 1; cut < packet.size(); ++cut) {
        SCOPED_TRACE(cut);
        RpcFrameReader reader(std::span<const uint8_t>(packet).first(cut));
        RpcFrame f;
        int frames = 0;
        while (reader.Next(f)) ++frames;
        // A cut exactly between frames is a whole, shorter packet.
        const bool boundary = cut == 7;
        // Only the cut at 7 is well formed, holding the type and the first frame. The type byte
        // alone, at cut 1, counts as malformed.
        EXPECT_EQ(reader.IsMalformed(), !boundary);
        // From cut 7 on, the first frame is still handed out before the damage after it is found,
        // so a caller may have acted on it by then.
        EXPECT_EQ(frames, cut >= 7 ? 1 : 0);
    }
    auto lying = packet;
    // The length's low byte is at 3, after the type and the 2-byte index.
    lying[3] = 0xff;  // first payload claims 255 bytes
    RpcFrameReader reader(lying);
    RpcFrame f;
    EXPECT_FALSE(reader.Next(f));
    EXPECT_TRUE(reader.IsMalformed());
}

std::vector<TickedCommand<TestInput>> History() {
    // Newest first, as the writer requires, with tick 101 left out so that the ticks can't be
    // taken as consecutive. 103 and 102 differ only in the jump count, 4 against 3, which is the
    // cheap case for encoding against the newer command.
    return {{NetworkTick(103), {1.5f, {4}, true, -2}},
            {NetworkTick(102), {1.5f, {3}, true, -2}},
            {NetworkTick(100), {0.5f, {3}, false, 7}},
            {NetworkTick(99), {0.0f, {0}, false, 7}}};
}

TEST(CommandStreamTest, CommandsRoundTripNewestFirstWithTheirTicks) {
    const auto history = History();
    std::array<uint8_t, 256> buffer{};
    DataStreamWriter w(buffer);
    // The extra parentheses are needed: without them the macro would split its argument at the
    // comma between the template arguments.
    ASSERT_TRUE((WriteCommandStream<TestInput, TestInputCodec>(w, NetworkTick(90), 3, history)));

    CommandStreamHeader header;
    std::array<TickedCommand<TestInput>, CommandStreamHeader::MaxCommands> got;
    ASSERT_EQ((ReadCommandStream<TestInput, TestInputCodec>(w.AsSpan(), header, got)), 4);
    EXPECT_EQ(header.ackedServerTick, NetworkTick(90));
    EXPECT_EQ(header.interpolationDelay, 3);
    for (size_t i = 0; i < history.size(); ++i) {
        EXPECT_EQ(got[i].tick, history[i].tick);
        EXPECT_EQ(got[i].input, history[i].input);
    }
    // The newest goes plain (16 bytes); an older command equal but for one count is a few bits.
    EXPECT_LT(w.Length(), CommandStreamHeader::Size + 16 + 3 * 8);
}

TEST(CommandStreamTest, WriterRefusesUnorderedTicksAndReaderRefusesEveryTruncation) {
    auto unordered = History();
    // The ticks now run 103, 100, 102, 99, and 102 after 100 breaks the order.
    std::swap(unordered[1], unordered[2]);
    std::array<uint8_t, 256> buffer{};
    DataStreamWriter bad(buffer);
    EXPECT_FALSE((WriteCommandStream<TestInput, TestInputCodec>(bad, NetworkTick(1), 0, unordered)));

    DataStreamWriter w(buffer);
    const auto history = History();
    ASSERT_TRUE((WriteCommandStream<TestInput, TestInputCodec>(w, NetworkTick(1), 0, history)));
    const auto packet = w.AsSpan();
    CommandStreamHeader header;
    std::array<TickedCommand<TestInput>, CommandStreamHeader::MaxCommands> got;
    // No cut may return the commands that did arrive whole: a packet is taken entirely or not at
    // all.
    for (size_t cut = 0; cut < packet.size(); ++cut)
        EXPECT_EQ((ReadCommandStream<TestInput, TestInputCodec>(packet.first(cut), header, got)), 0) << cut;

    std::vector<uint8_t> trailing(packet.begin(), packet.end());
    // A byte too many is refused as well, so the length has to match exactly.
    trailing.push_back(0);
    EXPECT_EQ((ReadCommandStream<TestInput, TestInputCodec>(trailing, header, got)), 0);
    std::vector<uint8_t> zeroCount(packet.begin(), packet.end());
    // Byte 7 is the number of commands; a packet that claims none is refused although the rest of
    // it is intact.
    zeroCount[7] = 0;
    EXPECT_EQ((ReadCommandStream<TestInput, TestInputCodec>(zeroCount, header, got)), 0);
    std::vector<uint8_t> tooMany(packet.begin(), packet.end());
    // One more than the output array has room for, so the count must be checked before any command
    // is stored.
    tooMany[7] = CommandStreamHeader::MaxCommands + 1;
    EXPECT_EQ((ReadCommandStream<TestInput, TestInputCodec>(tooMany, header, got)), 0);
}

}  // namespace
}  // namespace bm
