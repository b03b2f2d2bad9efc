// The quantized tracked-pose variant: its record, its groups and its hash apart from the default
// variant's, and the current pose that comes back on the client within its steps.
#include "game/wire/TrackedTransform_DefaultVariantGhostComponentSerializer.h"
#include "game/wire/TrackedTransform_QuantizedPoseVariantGhostComponentSerializer.h"

#include <gtest/gtest.h>

namespace game {
namespace {

using Quantized = TrackedTransform_QuantizedPoseVariantGhostComponentSerializer;
using Default = TrackedTransform_DefaultVariantGhostComponentSerializer;

TEST(QuantizedPoseVariantTest, CarriesTheCurrentPoseInFewerBytesUnderItsOwnHash) {
    EXPECT_EQ(Quantized::SnapshotSize, 16);
    EXPECT_EQ(Quantized::ChangeMaskBits, Default::ChangeMaskBits);
    EXPECT_NE(Quantized::VariantHash, Default::VariantHash);
    EXPECT_NE(Quantized::GhostFieldsHash, Default::GhostFieldsHash);

    bm::TrackedTransform server;
    server.CurrentFixedRateTransform.rot = glm::angleAxis(0.7f, glm::normalize(bm::float3{0.2f, 1.0f, 0.0f}));
    server.CurrentFixedRateTransform.pos = {104.2371f, 2.5f, -77.0049f};
    server.PreviousFixedRateTransform.pos = {9, 9, 9};
    Quantized::Snapshot record{};
    Quantized::CopyToSnapshot(bm::GhostSerializerState{}, &record, &server);
    bm::TrackedTransform client;
    Quantized::CopyFromSnapshot(bm::GhostSerializerState{}, &client, 0.0f, 0, &record, &record);
    const glm::quat& a = client.CurrentFixedRateTransform.rot;
    const glm::quat& b = server.CurrentFixedRateTransform.rot;
    EXPECT_GT(std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w), 0.99998f);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(client.CurrentFixedRateTransform.pos[i], server.CurrentFixedRateTransform.pos[i], 0.005f);
    // The previous pose is the client's own.
    EXPECT_EQ(client.PreviousFixedRateTransform.pos, bm::float3{});
}

}  // namespace
}  // namespace game
