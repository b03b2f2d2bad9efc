// Finds and reads content files by name: "scenes/Menu" is <content root>/scenes/Menu.json. Names
// are checked before they touch the file system, so no name can reach outside the content root.
#pragma once

#include "engine/content/ContentDocument.h"
#include "engine/content/ContentError.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace bm {

class ContentLibrary {
public:
    // Content files larger than this are refused rather than read into memory.
    static constexpr std::uintmax_t kMaxFileBytes = 64u * 1024u * 1024u;

    explicit ContentLibrary(std::filesystem::path root);

    const std::filesystem::path& Root() const { return root_; }

    // One or more '/'-separated parts of letters, digits, '_', '-' and '.', no part "." or "..",
    // optionally ending in ".json".
    static bool IsValidName(std::string_view name);
    // "scenes/Menu" and "scenes/Menu.json" both give "scenes/Menu.json", the form messages use.
    static std::string FileNameOf(std::string_view name);

    // Reads and parses the named file. Never throws; on failure the errors are in `diagnostics`
    // and the result is null or must not be used (see ContentDocument::Parse).
    std::shared_ptr<const ContentDocument> Load(std::string_view name, ContentDiagnostics& diagnostics) const;

private:
    std::filesystem::path root_;
};

}  // namespace bm
