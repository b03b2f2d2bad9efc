// Named JSON resources under the content folder: "GameServiceData" is
// <content>/resources/GameServiceData.json. Loading never throws; the caller logs a miss.
#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace bm {

class Resources {
public:
    explicit Resources(std::filesystem::path contentRoot);
    Resources(const Resources&) = delete;
    Resources& operator=(const Resources&) = delete;

    // The process-wide loader on FindContentRoot().
    static Resources& Default();

    // BRACKMOOR_CONTENT_DIR if set; else the first "content" folder found walking up from the
    // executable's folder, then from the current folder; else "content".
    static std::filesystem::path FindContentRoot();

    std::filesystem::path ContentRoot() const;
    void SetContentRoot(std::filesystem::path contentRoot);

    // A name is one or more '/'-separated parts of letters, digits, '_', '-', '.' (no "." or ".."
    // parts), so a name can never reach outside the resources folder.
    static bool IsValidName(std::string_view name);
    std::filesystem::path PathOf(std::string_view name) const;

    // Empty when the name is invalid, the file is missing or unreadable, or it is not valid JSON;
    // `whyNot` (if given) then says which.
    std::optional<nlohmann::json> Load(std::string_view name, std::string* whyNot = nullptr) const;

private:
    mutable std::mutex mutex_;
    std::filesystem::path contentRoot_;
};

}  // namespace bm
