// Font baking, measuring and layout, and the 2D layer's clip stack (no GL).
#include "engine/core/Log.h"
#include "engine/render/Font.h"
#include "engine/render/Layer2D.h"
#include "engine/core/LogCapture.h"

#include <gtest/gtest.h>

namespace bm {
namespace {

// Checks how text is measured, laid out and baked into an atlas, and how the 2D layer stacks its
// clip rectangles. Tests on this fixture each get their own font at size 24 from SetUp, whose
// fatal assertion skips the test body when loading fails, so the bodies use the pointer unchecked.
// The plain tests at the end need no loaded font.
class FontTest : public ::testing::Test {
protected:
    void SetUp() override {
        font = Font::Load(Font::DefaultPath, 24.0f);
        ASSERT_NE(font, nullptr) << "the DejaVu font package is needed";
    }
    std::unique_ptr<Font> font;
};

TEST_F(FontTest, MeasuresTheWidestLine) {
    EXPECT_GT(font->MeasureWidth("WW"), font->MeasureWidth("ii"));
    EXPECT_EQ(font->MeasureWidth(""), 0.0f);
    // The middle line is the longest, so neither the first, the last nor the sum of the lines
    // would pass.
    EXPECT_FLOAT_EQ(font->MeasureWidth("ab\nabcd\nabc"), font->MeasureWidth("abcd"));
    EXPECT_GT(font->LineHeight(), 24.0f * 0.9f);
    EXPECT_GT(font->Ascent(), 0.0f);
}

TEST_F(FontTest, LaysOutVisibleGlyphsOnTheirLines) {
    std::vector<GlyphQuad> quads;
    font->Layout("Hi there\nx", {100, 50}, quads);
    ASSERT_EQ(quads.size(), 8u);  // the space draws nothing
    // Quads 0 to 6 are the letters of "Hi there" and quad 7 is the x. The small allowances leave
    // room for glyphs that reach slightly past their origin.
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_GE(quads[i].Min.y, 50.0f - 1.0f);
        EXPECT_LE(quads[i].Max.y, 50.0f + font->LineHeight());
        EXPECT_GE(quads[i].Min.x, 100.0f - 2.0f);
        EXPECT_GT(quads[i].UvMax.x, quads[i].UvMin.x);
    }
    EXPECT_LT(quads[0].Min.x, quads[1].Min.x);
    EXPECT_GT(quads[7].Min.y, quads[0].Max.y - 2.0f);  // the second line starts below the first
    // The x starts again at the left edge, so it lies left of the t, the third visible glyph.
    EXPECT_LT(quads[7].Min.x, quads[2].Min.x);
}

TEST_F(FontTest, UnknownAndMalformedCharactersShowAsQuestionMarks) {
    EXPECT_FLOAT_EQ(font->MeasureWidth("\xE2\x82\xAC"), font->MeasureWidth("?"));  // U+20AC, not baked
    EXPECT_FLOAT_EQ(font->MeasureWidth("\xC3"), font->MeasureWidth("?"));          // cut sequence
    EXPECT_FLOAT_EQ(font->MeasureWidth("\xC3\xA9"), font->MeasureWidth("\xC3\xA9")); // e acute is baked
    EXPECT_NE(font->MeasureWidth("\xC3\xA9"), font->MeasureWidth("?"));
}

TEST_F(FontTest, AtlasIsWhiteWithCoverageInAlpha) {
    const Image& atlas = font->Atlas();
    ASSERT_FALSE(atlas.Empty());
    size_t covered = 0;
    for (int y = 0; y < atlas.Height; ++y) {
        for (int x = 0; x < atlas.Width; ++x) {
            const auto p = atlas.Pixel(x, y);
            EXPECT_EQ(p[0], 255);
            covered += p[3] > 0 ? 1 : 0;
        }
    }
    EXPECT_GT(covered, 1000u);
}

TEST(Font, MissingOrBrokenFilesGiveNoFont) {
    // Must exist before the failing load so that it catches the message.
    LogCapture log;
    EXPECT_EQ(Font::Load("/nonexistent/font.ttf", 16.0f), nullptr);
    EXPECT_TRUE(log.Contains("cannot be read"));
    // 64 bytes of value 7 have no font header; the next line covers a size of zero.
    EXPECT_EQ(Font::FromMemory(std::vector<uint8_t>(64, 7), 16.0f), nullptr);
    EXPECT_EQ(Font::Load(Font::DefaultPath, 0.0f), nullptr);
}

TEST(Layer2D, ClipsNestAsIntersectionsAndUnbalancedPopsAreHarmless) {
    Layer2D layer;
    layer.AddQuad({0, 0, 10, 10}, float4(1.0f));
    layer.PushClip({10, 10, 100, 100});
    // The first clip spans 10..110 both ways and this one 50..150 by 0..30, so they share x
    // 50..110 and y 10..30: a 60 by 20 rectangle at (50, 10).
    layer.PushClip({50, 0, 100, 30});
    layer.AddQuad({0, 0, 10, 10}, float4(1.0f));
    layer.PopClip();
    layer.AddQuad({0, 0, 10, 10}, float4(1.0f));
    layer.PopClip();
    // One pop more than there were pushes; the quad after it must come out unclipped.
    layer.PopClip();
    layer.AddQuad({0, 0, 10, 10}, float4(1.0f));
    const auto& q = layer.Quads();
    ASSERT_EQ(q.size(), 4u);
    EXPECT_FALSE(q[0].Clipped);
    EXPECT_TRUE(q[1].Clipped);
    EXPECT_EQ(q[1].Clip.X, 50.0f);
    EXPECT_EQ(q[1].Clip.Y, 10.0f);
    EXPECT_EQ(q[1].Clip.Width, 60.0f);
    EXPECT_EQ(q[1].Clip.Height, 20.0f);
    EXPECT_EQ(q[2].Clip.Width, 100.0f);
    EXPECT_FALSE(q[3].Clipped);
    // Rectangles that do not meet give width 0, not the negative 5 - 10.
    EXPECT_EQ(Rect2D({0, 0, 5, 5}).Intersect({10, 10, 5, 5}).Width, 0.0f);
}

}  // namespace
}  // namespace bm
