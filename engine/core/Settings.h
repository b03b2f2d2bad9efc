// The device-local settings store: small typed values (int, float, text) by key, kept as JSON in
// the user's data folder. Saving is atomic; a file that cannot be read is set aside, never wiped.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>

namespace bm {

class Settings {
public:
    static constexpr const char* kFileName = "settings.json";

    // Loads `file` if it exists. A file that is not a JSON object of int, float and text values is
    // logged and renamed to "<file>.corrupt-<UTC stamp>"; the store then starts empty.
    explicit Settings(std::filesystem::path file);
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    // The process-wide store at DataDirectory()/settings.json, opened on first use.
    static Settings& Default();

    // BRACKMOOR_DATA_DIR if set, else $XDG_DATA_HOME/brackmoor, else ~/.local/share/brackmoor.
    static std::filesystem::path DataDirectory();
    // Moves the data folder for this process (tests). An already-open default store is reopened
    // from the new folder; its unsaved changes are dropped. An empty path restores the lookup.
    static void SetDataDirectory(const std::filesystem::path& directory);

    const std::filesystem::path& File() const { return file_; }

    bool HasKey(std::string_view key) const;
    // A missing key, or one holding another type, gives the default.
    int GetInt(std::string_view key, int defaultValue = 0) const;
    float GetFloat(std::string_view key, float defaultValue = 0.0f) const;
    std::string GetString(std::string_view key, std::string_view defaultValue = {}) const;

    void SetInt(std::string_view key, int value);
    void SetFloat(std::string_view key, float value);
    void SetString(std::string_view key, std::string_view value);
    void DeleteKey(std::string_view key);

    // Writes every value to a temporary file beside the store, flushes it to disk and renames it
    // over the store, so the file on disk is always either the old or the new one. Logs and
    // returns false on failure.
    bool Save();

    // Called after the temporary file is written and before the rename; returning false stops the
    // save there, as a crash at that point would. For tests.
    void SetBeforeRenameHook(std::function<bool()> hook);

private:
    using Value = std::variant<int, float, std::string>;

    void Load();
    void SetAside(std::string_view reason);
    void Reopen(std::filesystem::path file);

    mutable std::mutex mutex_;
    std::filesystem::path file_;
    std::map<std::string, Value, std::less<>> values_;
    std::function<bool()> beforeRename_;
    bool saveBlocked_ = false;  // an unreadable file could not be set aside: never overwrite it
};

}  // namespace bm
