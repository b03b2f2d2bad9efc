// Loads sound clips by name from <content root>/audio/<name>.wav and keeps them shared. A missing
// or unreadable clip is logged with "[Audio]" and gives null; the caller plays nothing.
#pragma once

#include "engine/audio/AudioClip.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace bm {

class AudioClipLibrary {
public:
    static constexpr std::uintmax_t kMaxFileBytes = 64u * 1024u * 1024u;

    explicit AudioClipLibrary(std::filesystem::path contentRoot);

    std::shared_ptr<const AudioClip> Load(std::string_view name);

private:
    std::filesystem::path root_;
    std::map<std::string, std::shared_ptr<const AudioClip>, std::less<>> clips_;
};

}  // namespace bm
