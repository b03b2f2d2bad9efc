// WAVE chunk walking with every size checked against the data actually present.
#include "engine/audio/WavFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace bm {
namespace {

// Converts between WAVE bytes and mono float clips. Decode walks the chunks, remembers the format,
// stops at the sample data, checks the combination and then averages the channels of each frame
// through SampleAt. Encode writes a fixed header followed by 16-bit samples. Numbers are read and
// written byte by byte, lowest first, so the machine's own byte order doesn't matter.
uint32_t U32(const std::byte* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
uint16_t U16(const std::byte* p) {
    return static_cast<uint16_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8);
}
// Compares exactly four bytes, so short tags need their padding, as in "fmt " with its space.
bool Tag(const std::byte* p, const char* tag) {
    return std::memcmp(p, tag, 4) == 0;
}

std::optional<AudioClip> Fail(std::string* whyNot, const char* reason) {
    if (whyNot) *whyNot = reason;
    return std::nullopt;
}

// Relies on Decode having accepted the format and bit depth.
float SampleAt(const std::byte* p, uint16_t format, uint16_t bits) {
    if (format == 3) {
        float f = 0.0f;
        // Copied rather than cast, because p may not be aligned for a float.
        std::memcpy(&f, p, 4);
        return std::isfinite(f) ? std::clamp(f, -1.0f, 1.0f) : 0.0f;
    }
    switch (bits) {
        // 8-bit samples are unsigned with silence at 128: 0 gives -1, 128 gives 0, 192 gives 0.5.
        case 8: return (static_cast<float>(static_cast<uint8_t>(p[0])) - 128.0f) / 128.0f;
        case 16: return static_cast<float>(static_cast<int16_t>(U16(p))) / 32768.0f;
        default: {
            const int32_t v = static_cast<int32_t>(U32(p) << 8) >> 8;  // 24-bit, sign-extended
            return static_cast<float>(v) / 8388608.0f;
        }
    }
}

void Put16(std::vector<std::byte>& out, uint16_t v) {
    out.push_back(static_cast<std::byte>(v & 0xFF));
    out.push_back(static_cast<std::byte>(v >> 8));
}
void Put32(std::vector<std::byte>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::byte>((v >> (8 * i)) & 0xFF));
}
void PutTag(std::vector<std::byte>& out, const char* tag) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::byte>(tag[i]));
}

}  // namespace

// The format chunk has to come before the data chunk, because the walk ends at the data; in the
// other order the result is "no format chunk".
std::optional<AudioClip> WavFile::Decode(std::span<const std::byte> bytes, std::string name, std::string* whyNot) {
    if (bytes.size() < 12 || !Tag(bytes.data(), "RIFF") || !Tag(bytes.data() + 8, "WAVE")) {
        return Fail(whyNot, "not a RIFF WAVE file");
    }
    uint16_t format = 0, channels = 0, bits = 0;
    uint32_t rate = 0;
    const std::byte* data = nullptr;
    size_t dataSize = 0;
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const std::byte* chunk = bytes.data() + at;
        const size_t size = U32(chunk + 4);
        // Cannot wrap below zero, as the loop condition guarantees the 8 header bytes.
        const size_t available = bytes.size() - at - 8;
        if (Tag(chunk, "fmt ")) {
            if (size < 16 || size > available) return Fail(whyNot, "bad format chunk");
            format = U16(chunk + 8);
            channels = U16(chunk + 10);
            rate = U32(chunk + 12);
            bits = U16(chunk + 22);
            if (format == 0xFFFE && size >= 40) format = U16(chunk + 32);  // extensible: sub-format tag
        } else if (Tag(chunk, "data")) {
            data = chunk + 8;
            dataSize = std::min(size, available);  // a truncated file keeps what it has
            break;
        }
        // A chunk claiming more than is left ends the walk; the checks below judge what was found
        // until then.
        if (size > available) break;
        // Chunks are padded to even length: a 5-byte chunk moves on by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    if (format == 0) return Fail(whyNot, "no format chunk");
    if (!data) return Fail(whyNot, "no data chunk");
    const bool pcm = format == 1 && (bits == 8 || bits == 16 || bits == 24);
    const bool ieee = format == 3 && bits == 32;
    if (!pcm && !ieee) return Fail(whyNot, "unsupported sample format");
    if (channels < 1 || channels > 2) return Fail(whyNot, "only mono and stereo are supported");
    if (rate < 1000 || rate > 192000) return Fail(whyNot, "unsupported sample rate");
    // Not zero after the checks above, so the division holds. 16-bit stereo has 4-byte frames; 10
    // data bytes make 2 frames and the last 2 bytes are dropped.
    const size_t frameBytes = static_cast<size_t>(bits / 8) * channels;
    const size_t frames = dataSize / frameBytes;
    if (frames > kMaxFrames) return Fail(whyNot, "too long");

    AudioClip clip;
    clip.Name = std::move(name);
    clip.SampleRate = static_cast<int>(rate);
    clip.Samples.resize(frames);
    for (size_t f = 0; f < frames; ++f) {
        const std::byte* p = data + f * frameBytes;
        float sum = 0.0f;
        for (uint16_t c = 0; c < channels; ++c) sum += SampleAt(p + c * (bits / 8), format, bits);
        // Averaging instead of adding keeps a stereo mix in [-1, 1]: 1.0 and 0.0 give 0.5.
        clip.Samples[f] = sum / static_cast<float>(channels);
    }
    return clip;
}

std::vector<std::byte> WavFile::Encode(const AudioClip& clip) {
    const uint32_t dataBytes = static_cast<uint32_t>(clip.Samples.size() * 2);
    const uint32_t rate = static_cast<uint32_t>(clip.SampleRate);
    std::vector<std::byte> out;
    out.reserve(44 + dataBytes);
    PutTag(out, "RIFF");
    // The RIFF size leaves out its own 8 bytes: 3 samples are 6 data bytes, so it says 42 in a
    // 50-byte file.
    Put32(out, 36 + dataBytes);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    Put32(out, 16);
    Put16(out, 1);         // PCM
    Put16(out, 1);         // mono
    Put32(out, rate);
    Put32(out, rate * 2);  // bytes per second
    Put16(out, 2);         // block align
    Put16(out, 16);
    PutTag(out, "data");
    Put32(out, dataBytes);
    for (const float s : clip.Samples) {
        const float clamped = std::isfinite(s) ? std::clamp(s, -1.0f, 1.0f) : 0.0f;
        // Scaling by 32767 lets +1 fit in 16 bits. Decode divides by 32768, so 1.0 comes back as
        // about 0.99997.
        const auto v = static_cast<int16_t>(std::lround(clamped * 32767.0f));
        Put16(out, static_cast<uint16_t>(v));
    }
    return out;
}

}  // namespace bm
