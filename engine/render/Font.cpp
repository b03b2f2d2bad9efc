// Font baking and text layout over stb_truetype's packing API.
#include "engine/render/Font.h"

#include "engine/core/Log.h"

#include <stb_truetype.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace bm {

namespace {

struct GlyphRange {
    uint32_t First;
    uint32_t Count;
};
// The ranges cover code points 32 to 126 and 160 to 255. Impl::glyphs needs one table per entry,
// and the first range must start at 32 and contain '?', because Locate falls back to it by a fixed
// index.
constexpr GlyphRange Ranges[] = {{32, 95}, {160, 96}};

}  // namespace

struct Font::Impl {
    std::vector<uint8_t> ttf;
    // One table per entry of Ranges, indexed by code point minus the range's First.
    std::vector<stbtt_packedchar> glyphs[2];
};

// Decodes one code point and moves pos past it; pos must be below s.size() on entry. At least one
// byte is consumed, so loops over the text end. The bytes C3 A9 give (0x03 << 6) | 0x29 = 0xE9.
uint32_t NextCodePoint(std::string_view s, size_t& pos) {
    const auto byte = [&s](size_t i) { return static_cast<uint8_t>(s[i]); };
    const uint8_t b0 = byte(pos++);
    if (b0 < 0x80) return b0;
    int extra = 0;
    uint32_t cp = 0;
    if ((b0 & 0xE0) == 0xC0) extra = 1, cp = b0 & 0x1Fu;
    else if ((b0 & 0xF0) == 0xE0) extra = 2, cp = b0 & 0x0Fu;
    else if ((b0 & 0xF8) == 0xF0) extra = 3, cp = b0 & 0x07u;
    else return 0xFFFD;
    for (int i = 0; i < extra; ++i) {
        // A truncated or broken sequence yields U+FFFD without consuming the offending byte, so C3
        // 41 gives U+FFFD and then 'A'.
        if (pos >= s.size() || (byte(pos) & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (byte(pos++) & 0x3Fu);
    }
    return cp;
}

std::unique_ptr<Font> Font::Load(const std::filesystem::path& path, float pixelHeight) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Log::Error("[Render] Font file {0} cannot be read", path.string());
        return nullptr;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto font = FromMemory(std::move(bytes), pixelHeight);
    // FromMemory fails without logging, so the path is reported here.
    if (!font) Log::Error("[Render] {0} is not a usable font", path.string());
    return font;
}

std::unique_ptr<Font> Font::FromMemory(std::vector<uint8_t> ttf, float pixelHeight) {
    std::unique_ptr<Font> font(new Font());
    if (!font->Bake(std::move(ttf), pixelHeight)) return nullptr;
    return font;
}

Font::~Font() = default;

bool Font::Bake(std::vector<uint8_t> ttf, float pixelHeight) {
    // Written as a negated range so that a NaN height is refused too.
    if (ttf.size() < 12 || !(pixelHeight >= 4.0f && pixelHeight <= 256.0f)) return false;
    impl_ = std::make_unique<Impl>();
    // The bytes are moved into the member before their address is taken, because stb_truetype
    // reads through that pointer for the rest of the bake.
    impl_->ttf = std::move(ttf);
    const unsigned char* data = impl_->ttf.data();
    const int offset = stbtt_GetFontOffsetForIndex(data, 0);
    stbtt_fontinfo info;
    if (offset < 0 || !stbtt_InitFont(&info, data, offset)) return false;

    // Tries square atlases of 256, 512, 1024, 2048 and 4096 and keeps the first that holds both
    // ranges. Every try starts with an empty bitmap and reset glyph tables.
    for (int side = 256; side <= 4096; side *= 2) {
        std::vector<uint8_t> coverage(static_cast<size_t>(side) * side, 0);
        stbtt_pack_context pack;
        if (!stbtt_PackBegin(&pack, coverage.data(), side, side, 0, 1, nullptr)) return false;
        stbtt_PackSetOversampling(&pack, 1, 1);
        bool packed = true;
        for (size_t r = 0; r < std::size(Ranges) && packed; ++r) {
            impl_->glyphs[r].assign(Ranges[r].Count, stbtt_packedchar{});
            packed = stbtt_PackFontRange(&pack, data, 0, pixelHeight, static_cast<int>(Ranges[r].First),
                                         static_cast<int>(Ranges[r].Count), impl_->glyphs[r].data()) != 0;
        }
        // Must come before the retry below, so that a failed try releases its packing state too.
        stbtt_PackEnd(&pack);
        if (!packed) continue;
        atlas_ = Image(side, side);
        for (size_t i = 0; i < coverage.size(); ++i) {
            // The colour is white throughout and the coverage goes into alpha.
            atlas_.Pixels[i * 4 + 0] = atlas_.Pixels[i * 4 + 1] = atlas_.Pixels[i * 4 + 2] = 255;
            atlas_.Pixels[i * 4 + 3] = coverage[i];
        }
        int ascent = 0, descent = 0, lineGap = 0;
        stbtt_GetFontVMetrics(&info, &ascent, &descent, &lineGap);
        const float scale = stbtt_ScaleForPixelHeight(&info, pixelHeight);
        pixelHeight_ = pixelHeight;
        ascent_ = static_cast<float>(ascent) * scale;
        // Descent is normally negative, so subtracting it adds to the height: 800, -200 and a gap
        // of 90 make 1090 font units.
        lineHeight_ = static_cast<float>(ascent - descent + lineGap) * scale;
        return true;
    }
    return false;
}

namespace {

// Range and index of a code point, '?' when the font was not baked with it.
std::pair<size_t, int> Locate(uint32_t cp) {
    for (size_t r = 0; r < std::size(Ranges); ++r) {
        if (cp >= Ranges[r].First && cp < Ranges[r].First + Ranges[r].Count) return {r, static_cast<int>(cp - Ranges[r].First)};
    }
    // Index 31 of the first range. Malformed input lands here as well, since U+FFFD is in neither
    // range.
    return {0, '?' - 32};
}

}  // namespace

float Font::MeasureWidth(std::string_view utf8) const {
    float widest = 0.0f, x = 0.0f;
    size_t pos = 0;
    while (pos < utf8.size()) {
        const uint32_t cp = NextCodePoint(utf8, pos);
        if (cp == '\n') {
            widest = std::max(widest, x);
            x = 0.0f;
            continue;
        }
        const auto [range, index] = Locate(cp);
        x += impl_->glyphs[range][static_cast<size_t>(index)].xadvance;
    }
    // The last line has no newline to record its width, so it is compared here.
    return std::max(widest, x);
}

// Appends to quads without clearing it, so several texts can share one list.
void Font::Layout(std::string_view utf8, const float2& topLeft, std::vector<GlyphQuad>& quads) const {
    float x = topLeft.x;
    // Glyphs are placed from the baseline, which lies one ascent below the requested top edge.
    float y = topLeft.y + ascent_;
    size_t pos = 0;
    while (pos < utf8.size()) {
        const uint32_t cp = NextCodePoint(utf8, pos);
        if (cp == '\n') {
            x = topLeft.x;
            y += lineHeight_;
            continue;
        }
        const auto [range, index] = Locate(cp);
        stbtt_aligned_quad q;
        // Also advances x by the glyph's advance. The final 0 turns off rounding to whole pixels,
        // which keeps line widths in step with MeasureWidth.
        stbtt_GetPackedQuad(impl_->glyphs[range].data(), atlas_.Width, atlas_.Height, index, &x, &y, &q, 0);
        // A space has an empty box: it has already moved x and needs no quad.
        if (q.x1 > q.x0 && q.y1 > q.y0) {
            quads.push_back(GlyphQuad{{q.x0, q.y0}, {q.x1, q.y1}, {q.s0, q.t0}, {q.s1, q.t1}});
        }
    }
}

}  // namespace bm
