// Fixed-size UTF-8 text for plain components and the wire: N bytes in all, a 2-byte length, up to
// N - 3 bytes of text and a terminating zero. Longer text is cut on a character boundary.
#pragma once

#include "engine/core/Log.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

namespace bm {

template <size_t N>
class FixedString {
    static_assert(N >= 4 && N - 3 <= UINT16_MAX, "FixedString size out of range");

public:
    static constexpr size_t Capacity = N - 3;

    FixedString() = default;
    // Cuts text longer than Capacity bytes at the last character boundary that fits, with a
    // warning; use TryAssign where the cut must be handled.
    FixedString(std::string_view text) {
        if (!Assign(text)) {
            Log::Warning("[FixedString] Text of {0} bytes cut to {1} bytes to fit {2}", text.size(), Length(),
                         Capacity);
        }
    }
    FixedString(const char* text) : FixedString(std::string_view(text ? text : "")) {}
    FixedString(const std::string& text) : FixedString(std::string_view(text)) {}

    // Stores as much of `text` as fits without splitting a character; false when it was cut.
    bool Assign(std::string_view text) {
        const size_t length = CutLength(text);
        std::memcpy(bytes_, text.data(), length);
        std::memset(bytes_ + length, 0, sizeof(bytes_) - length);
        length_ = static_cast<uint16_t>(length);
        return length == text.size();
    }
    static bool TryAssign(FixedString& out, std::string_view text) { return out.Assign(text); }

    // Bytes of `text` that fit: at most Capacity, backed off to a character start. Backs off at
    // most three bytes, so malformed input still keeps what fits.
    static size_t CutLength(std::string_view text) {
        if (text.size() <= Capacity) return text.size();
        size_t cut = Capacity;
        for (int back = 0; back < 3 && cut > 0 && IsContinuation(text[cut]); ++back) --cut;
        return IsContinuation(text[cut]) ? Capacity : cut;
    }

    size_t Length() const { return length_ <= Capacity ? length_ : Capacity; }
    bool IsEmpty() const { return Length() == 0; }
    // Zero-terminated within the stored length.
    const char* Data() const { return bytes_; }
    std::string_view View() const { return std::string_view(bytes_, Length()); }
    std::string ToString() const { return std::string(View()); }

    // Only the length and the bytes within it count; whatever lies past the length is ignored.
    friend bool operator==(const FixedString& a, const FixedString& b) { return a.View() == b.View(); }
    friend bool operator==(const FixedString& a, std::string_view b) { return a.View() == b; }
    friend bool operator==(const FixedString& a, const char* b) {
        return a.View() == std::string_view(b ? b : "");
    }

private:
    static bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u; }

    uint16_t length_ = 0;
    char bytes_[N - 2] = {};
};

using FixedString32Bytes = FixedString<32>;
using FixedString64Bytes = FixedString<64>;
using FixedString128Bytes = FixedString<128>;
using FixedString512Bytes = FixedString<512>;

static_assert(sizeof(FixedString64Bytes) == 64);
static_assert(std::is_trivially_copyable_v<FixedString64Bytes>);

}  // namespace bm
