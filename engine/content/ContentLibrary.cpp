// Safe name resolution and reading of content files.
#include "engine/content/ContentLibrary.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>

namespace bm {

// Maps a content name to a file under the root and parses it. Load checks the name first, because
// the path is built from it, then refuses anything but a regular file of acceptable size before
// reading. Each of those steps reports its own error and returns null, while a file that was read
// gives whatever Parse returns.
ContentLibrary::ContentLibrary(std::filesystem::path root) : root_(std::move(root)) {}

bool ContentLibrary::IsValidName(std::string_view name) {
    if (name.empty() || name.size() > 512) return false;
    size_t start = 0;
    // `<=` allows one more turn when the name ends in '/': for "a/" start is then 2, equal to the
    // size, and the empty last part is refused.
    while (start <= name.size()) {
        // find gives npos for the last part, which min turns into the end of the name.
        const size_t end = std::min(name.find('/', start), name.size());
        const auto part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        for (const char c : part) {
            const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                            c == '-' || c == '.';
            if (!ok) return false;
        }
        start = end + 1;
    }
    return true;
}

std::string ContentLibrary::FileNameOf(std::string_view name) {
    std::string file(name);
    // The suffix test is case-sensitive, so "Menu.JSON" becomes "Menu.JSON.json".
    if (!file.ends_with(".json")) file += ".json";
    return file;
}

std::shared_ptr<const ContentDocument> ContentLibrary::Load(std::string_view name,
                                                            ContentDiagnostics& diagnostics) const {
    if (!IsValidName(name)) {
        diagnostics.Error({std::string(name), {}, {},
                           "not a valid content name (use '/'-separated letters, digits, '_', '-', '.')"});
        return nullptr;
    }
    const std::string file = FileNameOf(name);
    const auto path = root_ / file;
    std::error_code ec;
    // The error_code overloads report failure through ec instead of throwing.
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::is_regular_file(status)) {
        diagnostics.Error({file, {}, {}, "no such content file under " + root_.string()});
        return nullptr;
    }
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size > kMaxFileBytes) {
        diagnostics.Error({file, {}, {}, ec ? "cannot read the file size: " + ec.message() : "file is too large"});
        return nullptr;
    }
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    if (!stream.good() && !stream.eof()) {
        diagnostics.Error({file, {}, {}, "cannot read the file"});
        return nullptr;
    }
    return ContentDocument::Parse(text.str(), file, diagnostics);
}

}  // namespace bm
