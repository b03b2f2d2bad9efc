// Reading and writing RIFF WAVE data: PCM 8, 16 or 24-bit and 32-bit float, mono or stereo in;
// 16-bit PCM mono out. Stereo input is mixed down, as every voice is positioned as one point.
#pragma once

#include "engine/audio/AudioClip.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace bm {

class WavFile {
public:
    // Files longer than this many frames are refused: no sound of the game lasts ten minutes.
    static constexpr size_t kMaxFrames = 48000u * 600u;

    // Nothing when the bytes are not a WAVE file this reader handles; `whyNot` then says why.
    static std::optional<AudioClip> Decode(std::span<const std::byte> bytes, std::string name, std::string* whyNot = nullptr);
    static std::vector<std::byte> Encode(const AudioClip& clip);
};

}  // namespace bm
