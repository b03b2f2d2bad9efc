// A TrueType font baked at one pixel height into an atlas (CPU side, stb_truetype): measuring
// and laying out UTF-8 text for the 2D layer. Covers Latin-1; other characters show as '?'.
#pragma once

#include "engine/math/Math.h"
#include "engine/render/Image.h"

#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

namespace bm {

struct GlyphQuad {
    float2 Min{0.0f};  // pixels, y down
    float2 Max{0.0f};
    float2 UvMin{0.0f};
    float2 UvMax{0.0f};
};

class Font {
public:
    static constexpr const char* DefaultPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

    // Null (and an error logged) when the file cannot be read or is not a font.
    static std::unique_ptr<Font> Load(const std::filesystem::path& path, float pixelHeight);
    static std::unique_ptr<Font> FromMemory(std::vector<uint8_t> ttf, float pixelHeight);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    float PixelHeight() const { return pixelHeight_; }
    float Ascent() const { return ascent_; }
    float LineHeight() const { return lineHeight_; }
    // The widest line's advance, in pixels.
    float MeasureWidth(std::string_view utf8) const;
    // One quad per visible glyph; `topLeft` is the top of the first line's em box. Lines break at '\n'.
    void Layout(std::string_view utf8, const float2& topLeft, std::vector<GlyphQuad>& quads) const;
    // White with the glyph coverage in alpha.
    const Image& Atlas() const { return atlas_; }

private:
    struct Impl;
    Font() = default;
    bool Bake(std::vector<uint8_t> ttf, float pixelHeight);

    std::unique_ptr<Impl> impl_;
    Image atlas_;
    float pixelHeight_ = 0.0f;
    float ascent_ = 0.0f;
    float lineHeight_ = 0.0f;
};

// Next code point of a UTF-8 string from `pos`, advancing it; malformed bytes give U+FFFD.
uint32_t NextCodePoint(std::string_view utf8, size_t& pos);

}  // namespace bm
