// Display-safe text: a UTF-8 decoder and the table of code points that must not appear in names.
#include "services/backend/DisplayText.h"

#include <cstdint>
#include <optional>

namespace bm::services {
namespace {

struct Range {
    char32_t first;
    char32_t last;
};

// Invisible, format and direction-changing code points: a name holding one can look exactly like
// another name, or rearrange the text shown around it.
constexpr Range kRefused[] = {
    {0x0000, 0x001F},   {0x007F, 0x009F},   // C0, DEL, C1 controls
    {0x00AD, 0x00AD},                       // soft hyphen
    {0x034F, 0x034F},                       // combining grapheme joiner
    {0x061C, 0x061C},                       // Arabic letter mark
    {0x115F, 0x1160},                       // Hangul fillers
    {0x17B4, 0x17B5},                       // Khmer invisible vowels
    {0x180B, 0x180F},                       // Mongolian variation selectors and vowel separator
    {0x200B, 0x200F},                       // zero-width space, non-joiner, joiner, LRM, RLM
    {0x2028, 0x202E},                       // line/paragraph separators, embeddings, overrides
    {0x2060, 0x206F},                       // word joiner, invisible operators, isolates
    {0x3164, 0x3164},                       // Hangul filler
    {0xFE00, 0xFE0F},                       // variation selectors
    {0xFEFF, 0xFEFF},                       // zero-width no-break space
    {0xFFA0, 0xFFA0},                       // halfwidth Hangul filler
    {0xFFF9, 0xFFFB},                       // interlinear annotation
    {0xFFFE, 0xFFFF},                       // non-characters
    {0x1D173, 0x1D17A},                     // musical format characters
    {0xE0000, 0xE007F},                     // tags
    {0xE0100, 0xE01EF},                     // variation selectors supplement
};

// Decodes one code point at `i` and moves past it; nullopt for malformed, overlong or surrogate
// sequences.
std::optional<char32_t> Next(std::string_view text, size_t& i) {
    const auto byte = [&](size_t at) { return static_cast<uint8_t>(text[at]); };
    const uint8_t lead = byte(i);
    size_t length = 0;
    char32_t cp = 0;
    if (lead < 0x80) {
        ++i;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        cp = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        cp = lead & 0x0Fu;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        cp = lead & 0x07u;
    } else {
        return std::nullopt;
    }
    if (i + length > text.size()) return std::nullopt;
    for (size_t k = 1; k < length; ++k) {
        const uint8_t b = byte(i + k);
        if ((b & 0xC0) != 0x80) return std::nullopt;
        cp = (cp << 6) | (b & 0x3Fu);
    }
    constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMinimum[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    i += length;
    return cp;
}

}  // namespace

bool IsDisplaySafeText(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto cp = Next(text, i);
        if (!cp) return false;
        for (const Range& r : kRefused) {
            if (*cp >= r.first && *cp <= r.last) return false;
        }
    }
    return true;
}

}  // namespace bm::services
