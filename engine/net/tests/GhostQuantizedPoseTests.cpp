// The quantized pose option of replicated fields: positions on a grid, rotations in smallest-three
// form, both ends agreeing on every bit, fewer bytes than the full-precision pose, and the packed
// rotation left out of baseline prediction.
#include "engine/math/Math.h"
#include "engine/net/GhostComponentSerializer.h"
#include "engine/net/GhostQuantization.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace bm {
namespace posetest {

struct Pose {
    glm::quat rot{1.0f, 0.0f, 0.0f, 0.0f};
    float3 pos{};
};
BM_STRUCT(Pose, BM_FIELD(rot), BM_FIELD(pos));

struct Body {
    Pose Current{};
};
BM_COMPONENT(Body, BM_FIELD(Current));

struct BodyQuantizedPose {
    Pose Current{};
};
BM_COMPONENT(BodyQuantizedPose, BM_FIELD(Current, QuantizedPose(100)));

using FullSerializer = GhostComponentSerializer<Body>;
using QuantizedSerializer = GhostComponentSerializer<Body, GhostComponentRules{}, BodyQuantizedPose>;

const StreamCompressionModel& Model() { return StreamCompressionModel::Default(); }

template <typename S>
typename S::Snapshot Record(const Body& b) {
    typename S::Snapshot s{};
    S::CopyToSnapshot(GhostSerializerState{}, &s, &b);
    return s;
}

template <typename S>
Body Apply(const typename S::Snapshot& s) {
    Body b;
    S::CopyFromSnapshot(GhostSerializerState{}, &b, 0.0f, 0, &s, &s);
    return b;
}

// Bits to send value against baseline, and what the reader makes of them.
template <typename S>
size_t RoundTrip(const typename S::Snapshot& value, const typename S::Snapshot& baseline, typename S::Snapshot& read) {
    std::array<uint8_t, 256> buffer{};
    DataStreamWriter writer(buffer);
    std::array<uint32_t, 2> mask{};
    S::SerializeCombined(&value, &baseline, mask.data(), 0, writer, Model());
    DataStreamReader reader(writer.AsSpan());
    read = {};
    S::Deserialize(reader, Model(), mask.data(), 0, &read, &baseline);
    EXPECT_FALSE(reader.HasFailedReads());
    return writer.LengthInBits();
}

// One rotation: |dot| near 1 whichever of q and -q came back.
float RotationError(const glm::quat& a, const glm::quat& b) {
    return 1.0f - std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
}

TEST(GhostQuantizedPoseTest, RotationsAndPositionsComeBackWithinTheirSteps) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        glm::quat rot;
        float3 pos;
        glm::quat expected;
    };
    const glm::quat identity{1, 0, 0, 0};
    const Case cases[] = {
        {identity, {0, 0, 0}, identity},
        {glm::angleAxis(1.5707964f, float3{0, 1, 0}), {12.345f, -0.004f, 1000.0f}, glm::angleAxis(1.5707964f, float3{0, 1, 0})},
        {glm::angleAxis(3.1f, glm::normalize(float3{1, 2, 3})), {-250.5f, 3.0f, 0.5f}, glm::angleAxis(3.1f, glm::normalize(float3{1, 2, 3}))},
        // A negative largest component: the same rotation comes back.
        {glm::quat{-0.9f, 0.1f, -0.3f, 0.2f}, {1, 2, 3}, glm::normalize(glm::quat{-0.9f, 0.1f, -0.3f, 0.2f})},
        // Not normalised: sent as its unit rotation.
        {glm::quat{2.0f, 0.0f, 0.0f, 2.0f}, {0, 0, 0}, glm::normalize(glm::quat{1.0f, 0.0f, 0.0f, 1.0f})},
        // No rotation at all: the identity, never a NaN.
        {glm::quat{nan, 0, 0, 0}, {0, 0, 0}, identity},
        {glm::quat{0, 0, 0, 0}, {0, 0, 0}, identity},
    };
    for (const Case& c : cases) {
        Body body;
        body.Current = {c.rot, c.pos};
        const auto record = Record<QuantizedSerializer>(body);
        QuantizedSerializer::Snapshot read{};
        RoundTrip<QuantizedSerializer>(record, QuantizedSerializer::Snapshot{}, read);
        const Body out = Apply<QuantizedSerializer>(read);
        EXPECT_LT(RotationError(out.Current.rot, c.expected), 2e-5f) << c.pos.x;
        const float length = glm::length(glm::vec4(out.Current.rot.x, out.Current.rot.y, out.Current.rot.z, out.Current.rot.w));
        EXPECT_NEAR(length, 1.0f, 2e-3f);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(out.Current.pos[i], c.pos[i], 0.005f + std::fabs(c.pos[i]) * 1e-6f);
    }
}

TEST(GhostQuantizedPoseTest, AMovingTurningPoseCostsFewerBitsAndItsRotationIsNotPredicted) {
    EXPECT_EQ(QuantizedSerializer::SnapshotSize, 16);  // one word of rotation, three of position
    EXPECT_EQ(FullSerializer::SnapshotSize, 28);
    for (int i = 0; i < QuantizedSerializer::MemberCount; ++i)
        EXPECT_EQ(QuantizedSerializer::Members[i].IsPredicted(),
                  QuantizedSerializer::Members[i].Source != GhostMemberSource::SmallestThree);

    std::mt19937 rng(11);
    std::uniform_real_distribution<float> jitter(-0.02f, 0.02f);
    Body previous;
    size_t fullBits = 0;
    size_t quantizedBits = 0;
    for (int tick = 1; tick <= 120; ++tick) {
        Body now;
        const float t = static_cast<float>(tick) / 60.0f;
        now.Current.rot = glm::angleAxis(t * 2.0f + jitter(rng), glm::normalize(float3{0.1f, 1.0f, 0.05f}));
        now.Current.pos = {10.0f + t * 5.0f + jitter(rng), 0.5f, -3.0f + t * 2.5f};
        FullSerializer::Snapshot fullRead{};
        fullBits += RoundTrip<FullSerializer>(Record<FullSerializer>(now), Record<FullSerializer>(previous), fullRead);
        QuantizedSerializer::Snapshot read{};
        quantizedBits += RoundTrip<QuantizedSerializer>(Record<QuantizedSerializer>(now), Record<QuantizedSerializer>(previous), read);
        const auto sent = Record<QuantizedSerializer>(now);
        EXPECT_EQ(std::memcmp(&read, &sent, sizeof(read)), 0);
        previous = now;
    }
    EXPECT_LT(quantizedBits * 10, fullBits * 7) << quantizedBits << " against " << fullBits;

    // Three baselines of a rotation turning at a steady rate: an extrapolated packed word would
    // be no rotation at all, so the newest baseline's word stays as it is.
    const auto rotationWord = [](const QuantizedSerializer::Snapshot& s) {
        uint32_t w = 0;
        std::memcpy(&w, s.Bytes, 4);
        return w;
    };
    Body b0, b1, b2;
    b0.Current.rot = glm::angleAxis(0.3f, float3{0, 1, 0});
    b1.Current.rot = glm::angleAxis(0.2f, float3{0, 1, 0});
    b2.Current.rot = glm::angleAxis(0.1f, float3{0, 1, 0});
    auto predicted = Record<QuantizedSerializer>(b0);
    const uint32_t before = rotationWord(predicted);
    const auto r1 = Record<QuantizedSerializer>(b1);
    const auto r2 = Record<QuantizedSerializer>(b2);
    QuantizedSerializer::PredictDelta(&predicted, &r1, &r2, GhostDeltaPredictor(NetworkTick(13), NetworkTick(12), NetworkTick(10), NetworkTick(8)));
    EXPECT_EQ(rotationWord(predicted), before);
}

}  // namespace posetest
}  // namespace bm
