// Finding the content folder and reading named JSON resources from it.
#include "engine/core/Resources.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

namespace bm {
namespace fs = std::filesystem;
namespace {

// Locates a content folder, turns names into paths beneath it and parses the JSON found there.
// Load validates the name, builds the path through PathOf and reports each failure through one
// local helper. The root is copied out under the lock, so file reading does not hold it and
// SetContentRoot affects only later lookups.
constexpr const char* kResourcesFolder = "resources";

std::optional<fs::path> FindContentAbove(fs::path start) {
    std::error_code ec;
    for (fs::path dir = start; !dir.empty(); dir = dir.parent_path()) {
        if (fs::is_directory(dir / "content", ec)) return dir / "content";
        // The parent of "/" is "/" itself, so without this check the walk would never end.
        if (dir == dir.root_path()) break;
    }
    return std::nullopt;
}

bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.';
}

}  // namespace

Resources::Resources(fs::path contentRoot) : contentRoot_(std::move(contentRoot)) {}

Resources& Resources::Default() {
    static Resources resources(FindContentRoot());
    return resources;
}

// The environment variable wins without a check that its folder exists, and an empty value counts
// as unset.
fs::path Resources::FindContentRoot() {
    if (const char* env = std::getenv("BRACKMOOR_CONTENT_DIR"); env && *env) return fs::path(env);
    std::error_code ec;
    if (const fs::path exe = fs::read_symlink("/proc/self/exe", ec); !ec) {
        if (auto found = FindContentAbove(exe.parent_path())) return *found;
    }
    if (const fs::path cwd = fs::current_path(ec); !ec) {
        if (auto found = FindContentAbove(cwd)) return *found;
    }
    return fs::path("content");
}

fs::path Resources::ContentRoot() const {
    std::lock_guard lock(mutex_);
    return contentRoot_;
}

void Resources::SetContentRoot(fs::path contentRoot) {
    std::lock_guard lock(mutex_);
    contentRoot_ = std::move(contentRoot);
}

bool Resources::IsValidName(std::string_view name) {
    if (name.empty()) return false;
    size_t start = 0;
    // Uses <= so that a trailing slash is seen: for "a/" start becomes 2, equal to the size, and
    // the empty last part is rejected.
    while (start <= name.size()) {
        const size_t end = std::min(name.find('/', start), name.size());
        const std::string_view part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        for (char c : part) {
            if (!IsNameChar(c)) return false;
        }
        start = end + 1;
    }
    return true;
}

// Appends the suffix rather than replacing an extension, so "a.b" gives "a.b.json". The name is
// not validated here; Load does that first.
fs::path Resources::PathOf(std::string_view name) const {
    return ContentRoot() / kResourcesFolder / (std::string(name) + ".json");
}

std::optional<nlohmann::json> Resources::Load(std::string_view name, std::string* whyNot) const {
    const auto fail = [whyNot](std::string reason) -> std::optional<nlohmann::json> {
        if (whyNot) *whyNot = std::move(reason);
        return std::nullopt;
    };
    if (!IsValidName(name)) return fail("invalid resource name \"" + std::string(name) + "\"");
    const fs::path path = PathOf(name);
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail(path.string() + " not found");
    std::stringstream text;
    text << in.rdbuf();
    if (in.bad()) return fail(path.string() + " could not be read");
    // With exceptions turned off, bad text gives a discarded value, which the next line turns into
    // a failure.
    nlohmann::json json = nlohmann::json::parse(text.str(), nullptr, false);
    if (json.is_discarded()) return fail(path.string() + " is not valid JSON");
    return json;
}

}  // namespace bm
