// The per-draw property block: set, replace, remove, capacity, and fallbacks by name.
#include "engine/render/MaterialProperties.h"

#include <gtest/gtest.h>

namespace bm {
namespace {

// Checks the small store of shader values keyed by property name: setting, replacing, removing and
// falling back to the caller's default. A name given as text and its predefined constant must
// reach the same entry, so the first two Set calls leave one value, 0.75, and the count ends at 2
// with the shield colour.
TEST(MaterialPropertyBlock, SetReplacesAndFindsByName) {
    MaterialPropertyBlock block;
    EXPECT_TRUE(block.Set(PropertyId("_Desolve"), 0.25f));
    EXPECT_TRUE(block.Set(MaterialProperty::Desolve, 0.75f));
    EXPECT_TRUE(block.Set(MaterialProperty::ShieldColor, float4(1, 2, 3, 4)));
    EXPECT_EQ(block.Count(), 2u);
    EXPECT_EQ(block.GetFloat(MaterialProperty::Desolve, -1.0f), 0.75f);
    EXPECT_EQ(block.GetVector(MaterialProperty::ShieldColor, float4(0.0f)), float4(1, 2, 3, 4));
    EXPECT_EQ(block.GetFloat(MaterialProperty::Fade, 5.0f), 5.0f);
    EXPECT_TRUE(block.Remove(MaterialProperty::Desolve));
    EXPECT_FALSE(block.Remove(MaterialProperty::Desolve));
    EXPECT_FALSE(block.Find(MaterialProperty::Desolve).has_value());
    EXPECT_TRUE(block.Find(MaterialProperty::ShieldColor).has_value());
}

// Fills the block to Capacity with different names, so the next new name must be refused. _P3 is
// already there and needs no room, so its value changes from 3 to 30 and the count stays.
TEST(MaterialPropertyBlock, AFullBlockRefusesNewNamesButStillReplaces) {
    MaterialPropertyBlock block;
    for (size_t i = 0; i < MaterialPropertyBlock::Capacity; ++i) {
        EXPECT_TRUE(block.Set(PropertyId("_P" + std::to_string(i)), static_cast<float>(i)));
    }
    EXPECT_FALSE(block.Set(PropertyId("_Extra"), 1.0f));
    EXPECT_TRUE(block.Set(PropertyId("_P3"), 30.0f));
    EXPECT_EQ(block.GetFloat(PropertyId("_P3"), 0.0f), 30.0f);
    EXPECT_EQ(block.Count(), MaterialPropertyBlock::Capacity);
}

TEST(PropertyId, ShaderNamesAreDistinct) {
    const PropertyId ids[] = {MaterialProperty::BaseColor, MaterialProperty::Color, MaterialProperty::Desolve,
                              MaterialProperty::Fade, MaterialProperty::Size, MaterialProperty::Switch,
                              MaterialProperty::ShieldColor};
    for (size_t i = 0; i < std::size(ids); ++i) {
        // Starting at i + 1 compares each pair once and no id with itself.
        for (size_t j = i + 1; j < std::size(ids); ++j) EXPECT_FALSE(ids[i] == ids[j]) << i << " " << j;
    }
    // Also proves that building and comparing ids works at compile time.
    static_assert(PropertyId("_Switch") == MaterialProperty::Switch);
}

}  // namespace
}  // namespace bm
