// Clip loading with name checks and a size limit.
#include "engine/audio/AudioClipLibrary.h"

#include "engine/audio/WavFile.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"

#include <fstream>
#include <iterator>
#include <vector>

namespace bm {

// Turns clip names into shared, immutable clips and keeps each success in a map, so later requests
// return the same object without touching the disk. A new name passes the name check before it
// becomes part of a path, then the size check, then decoding. Failures are not remembered, so
// asking again tries the file again.
AudioClipLibrary::AudioClipLibrary(std::filesystem::path contentRoot) : root_(std::move(contentRoot)) {}

std::shared_ptr<const AudioClip> AudioClipLibrary::Load(std::string_view name) {
    if (const auto it = clips_.find(name); it != clips_.end()) return it->second;
    if (!Resources::IsValidName(name)) {
        Log::Error("[Audio] Invalid clip name \"{0}\"", name);
        return nullptr;
    }
    const std::filesystem::path path = root_ / "audio" / (std::string(name) + ".wav");
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    // Checked before reading, since the whole file goes into memory below. A missing file also
    // ends here, through ec rather than an exception.
    if (ec || size > kMaxFileBytes) {
        Log::Error("[Audio] {0}: {1}", path.string(), ec ? ec.message() : std::string("too large; refused"));
        return nullptr;
    }
    std::ifstream in(path, std::ios::binary);
    // A file that fails to open yields no bytes, which Decode refuses.
    std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string whyNot;
    auto clip = WavFile::Decode(std::as_bytes(std::span(raw.data(), raw.size())), std::string(name), &whyNot);
    if (!clip) {
        Log::Error("[Audio] {0}: {1}", path.string(), whyNot);
        return nullptr;
    }
    auto shared = std::make_shared<const AudioClip>(std::move(*clip));
    clips_.emplace(std::string(name), shared);
    return shared;
}

}  // namespace bm
