// Settings store: JSON file load with set-aside of bad files, atomic save.
#include "engine/core/Settings.h"

#include "engine/core/Log.h"
#include "engine/core/UtcTime.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>

namespace bm {
namespace fs = std::filesystem;
namespace {

// Keeps typed values in memory and exchanges them with a JSON file: Load fills the map when a
// store is opened, setters change only the map, and Save writes it all back. A file that Load
// rejects goes through SetAside, which renames it or, failing that, blocks saving so its content
// survives. Each store guards its values with its own mutex_, while two process-wide mutexes guard
// the default instance and the data folder override. Load and SetAside take no lock themselves, so
// Reopen calls Load with mutex_ already held.
std::mutex& DefaultMutex() {
    static std::mutex m;
    return m;
}
std::mutex& OverrideMutex() {
    static std::mutex m;
    return m;
}
// Read and written under OverrideMutex. An empty path means that no override is set.
fs::path& DataDirectoryOverride() {
    static fs::path p;
    return p;
}
// Read and written under DefaultMutex. The instance is created once and later reopened in place,
// never replaced.
std::unique_ptr<Settings>& DefaultInstance() {
    static std::unique_ptr<Settings> s;
    return s;
}

// Treats an unset variable and an empty one alike, so callers need a single check.
std::string EnvOrEmpty(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// Writes all of `data` to `path`, flushed to the disk before it returns true.
bool WriteDurably(const fs::path& path, const std::string& data, std::string& error) {
    // O_TRUNC clears whatever an interrupted save left in the file, and mode 0600 lets only the
    // user read a newly created one.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    size_t written = 0;
    // One write may accept only part of the data, so the loop goes on from the count written so
    // far; a call interrupted by a signal is simply retried.
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = std::strerror(errno);
            ::close(fd);
            return false;
        }
        written += static_cast<size_t>(n);
    }
    // The data must reach the disk before the caller renames the file; otherwise a crash could
    // leave the new name on incomplete content.
    if (::fsync(fd) != 0) {
        error = std::strerror(errno);
        ::close(fd);
        return false;
    }
    if (::close(fd) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

// Makes the rename itself durable; failure here only weakens crash safety, so it is not fatal.
void SyncDirectory(const fs::path& directory) {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

std::string CorruptStamp() {
    // "2026-12-30T05:25:07.1234567Z" -> "20261230T052507Z", safe in any file name.
    std::string iso = UtcTime::Now().ToIso8601();
    std::string stamp;
    for (char c : iso.substr(0, 19)) {
        if (c != '-' && c != ':') stamp += c;
    }
    return stamp + "Z";
}

}  // namespace

Settings::Settings(fs::path file) : file_(std::move(file)) {
    Load();
}

Settings& Settings::Default() {
    // Held through construction so that two first callers cannot both open the file. DataDirectory
    // takes OverrideMutex inside this lock, so no code may take the two in the opposite order.
    std::lock_guard lock(DefaultMutex());
    auto& instance = DefaultInstance();
    if (!instance) instance = std::make_unique<Settings>(DataDirectory() / kFileName);
    return *instance;
}

fs::path Settings::DataDirectory() {
    {
        std::lock_guard lock(OverrideMutex());
        if (!DataDirectoryOverride().empty()) return DataDirectoryOverride();
    }
    if (std::string dir = EnvOrEmpty("BRACKMOOR_DATA_DIR"); !dir.empty()) return fs::path(dir);
    // XDG says a relative value is invalid and must be ignored.
    if (std::string xdg = EnvOrEmpty("XDG_DATA_HOME"); !xdg.empty() && fs::path(xdg).is_absolute()) {
        return fs::path(xdg) / "brackmoor";
    }
    if (std::string home = EnvOrEmpty("HOME"); !home.empty())
        return fs::path(home) / ".local/share/brackmoor";
    return fs::current_path() / ".brackmoor";
}

// The inner scope releases OverrideMutex before DataDirectory locks it again, since std::mutex is
// not recursive. Reopening the existing object keeps references obtained from Default valid.
void Settings::SetDataDirectory(const fs::path& directory) {
    {
        std::lock_guard lock(OverrideMutex());
        DataDirectoryOverride() = directory;
    }
    std::lock_guard lock(DefaultMutex());
    if (Settings* existing = DefaultInstance().get()) existing->Reopen(DataDirectory() / kFileName);
}

void Settings::Reopen(fs::path file) {
    std::lock_guard lock(mutex_);
    file_ = std::move(file);
    // Cleared before loading because Load leaves the map untouched when the new file is missing or
    // rejected. The save block goes too, as it concerned the old file.
    values_.clear();
    saveBlocked_ = false;
    Load();
}

void Settings::Load() {
    std::error_code ec;
    if (!fs::exists(file_, ec)) return;  // first run: nothing saved yet

    std::ifstream in(file_, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in.good() && !in.eof()) {
        SetAside("it could not be read");
        return;
    }

    const nlohmann::json json = nlohmann::json::parse(text.str(), nullptr, false);
    if (json.is_discarded()) {
        SetAside("it is not valid JSON");
        return;
    }
    if (!json.is_object()) {
        SetAside("it is not a JSON object");
        return;
    }
    // Values are gathered in a separate map and moved in only after every key has passed, so one
    // bad entry never leaves a half-loaded store.
    std::map<std::string, Value, std::less<>> loaded;
    for (const auto& [key, value] : json.items()) {
        // The way a number is written decides its type: 3 loads as an int and 3.0 as a float. Save
        // writes whole floats with the ".0", so the type survives a round trip.
        if (value.is_number_integer()) {
            const auto v = value.get<int64_t>();
            // An int must hold the value exactly: 2147483648 is one above the maximum, so the
            // whole file is set aside instead of the number being cut down.
            if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
                SetAside("key \"" + key + "\" holds an integer out of range");
                return;
            }
            loaded.emplace(key, static_cast<int>(v));
        } else if (value.is_number_float()) {
            loaded.emplace(key, static_cast<float>(value.get<double>()));
        } else if (value.is_string()) {
            loaded.emplace(key, value.get<std::string>());
        } else {
            SetAside("key \"" + key + "\" holds neither a number nor a text");
            return;
        }
    }
    values_ = std::move(loaded);
}

void Settings::SetAside(std::string_view reason) {
    fs::path aside = file_;
    aside += ".corrupt-" + CorruptStamp();
    std::error_code ec;
    // Two bad files within the same second would get the same stamp, so a counter is added: "-1",
    // then "-2" and so on.
    for (int n = 1; fs::exists(aside, ec) && n < 1000; ++n) {
        aside = file_;
        aside += ".corrupt-" + CorruptStamp() + "-" + std::to_string(n);
    }
    fs::rename(file_, aside, ec);
    if (ec) {
        // The unusable file is still in place, so Save must refuse to replace it until Reopen
        // clears the flag.
        saveBlocked_ = true;
        Log::Error(
            "[Settings] {0} is unusable because {1}, and could not be set aside ({2}); settings will not be "
            "saved over it",
            file_.string(), reason, ec.message());
        return;
    }
    Log::Error("[Settings] {0} is unusable because {1}; it was set aside as {2} and settings start empty",
               file_.string(), reason, aside.string());
}

bool Settings::HasKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    return values_.find(key) != values_.end();
}

int Settings::GetInt(std::string_view key, int defaultValue) const {
    std::lock_guard lock(mutex_);
    const auto it = values_.find(key);
    if (it == values_.end()) return defaultValue;
    // The stored type must match exactly: a key holding the float 2.0 gives the default here, not
    // 2.
    const int* v = std::get_if<int>(&it->second);
    return v ? *v : defaultValue;
}

float Settings::GetFloat(std::string_view key, float defaultValue) const {
    std::lock_guard lock(mutex_);
    const auto it = values_.find(key);
    if (it == values_.end()) return defaultValue;
    const float* v = std::get_if<float>(&it->second);
    return v ? *v : defaultValue;
}

std::string Settings::GetString(std::string_view key, std::string_view defaultValue) const {
    std::lock_guard lock(mutex_);
    const auto it = values_.find(key);
    if (it == values_.end()) return std::string(defaultValue);
    const std::string* v = std::get_if<std::string>(&it->second);
    return v ? *v : std::string(defaultValue);
}

void Settings::SetInt(std::string_view key, int value) {
    std::lock_guard lock(mutex_);
    // Replaces any earlier value whatever its type, so a key can change from text to int. Nothing
    // reaches the disk until Save.
    values_.insert_or_assign(std::string(key), value);
}

void Settings::SetFloat(std::string_view key, float value) {
    // JSON has no NaN or infinity; storing one would make the file unreadable next start.
    if (!std::isfinite(value)) {
        Log::Warning("[Settings] Ignored a non-finite value for {0}", key);
        return;
    }
    std::lock_guard lock(mutex_);
    values_.insert_or_assign(std::string(key), value);
}

void Settings::SetString(std::string_view key, std::string_view value) {
    std::lock_guard lock(mutex_);
    values_.insert_or_assign(std::string(key), std::string(value));
}

void Settings::DeleteKey(std::string_view key) {
    std::lock_guard lock(mutex_);
    // The map's std::less<> lets find take a string_view without building a string; erasing
    // through the iterator then avoids a second lookup.
    if (const auto it = values_.find(key); it != values_.end()) values_.erase(it);
}

// Save calls the hook while holding mutex_, so a hook that calls a locking method of the same
// store would deadlock.
void Settings::SetBeforeRenameHook(std::function<bool()> hook) {
    std::lock_guard lock(mutex_);
    beforeRename_ = std::move(hook);
}

bool Settings::Save() {
    // Held for the whole save, disk writes included, so the file matches one state of the map and
    // two saves cannot share the temporary file. Getters and setters wait meanwhile.
    std::lock_guard lock(mutex_);
    if (saveBlocked_) {
        Log::Error("[Settings] Not saving over {0}: it could not be read or set aside", file_.string());
        return false;
    }
    nlohmann::json json = nlohmann::json::object();
    for (const auto& entry : values_) {
        std::visit([&json, &entry](const auto& v) { json[entry.first] = v; }, entry.second);
    }
    // Invalid UTF-8 in a text value is replaced rather than failing the whole save.
    const std::string text = json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";

    std::error_code ec;
    // A bare name such as "settings.json" has no parent path, and create_directories needs a real
    // folder, hence ".".
    const fs::path directory = file_.has_parent_path() ? file_.parent_path() : fs::path(".");
    fs::create_directories(directory, ec);
    if (ec) {
        Log::Error("[Settings] Could not create {0}: {1}", directory.string(), ec.message());
        return false;
    }
    // Kept in the same folder because a rename is atomic only within one file system.
    fs::path temp = file_;
    temp += ".tmp";
    std::string error;
    if (!WriteDurably(temp, text, error)) {
        Log::Error("[Settings] Could not write {0}: {1}", temp.string(), error);
        fs::remove(temp, ec);
        return false;
    }
    // Leaves the temporary file behind on purpose, as a crash would; the next save truncates it.
    if (beforeRename_ && !beforeRename_()) return false;
    fs::rename(temp, file_, ec);
    if (ec) {
        Log::Error("[Settings] Could not replace {0}: {1}", file_.string(), ec.message());
        fs::remove(temp, ec);
        return false;
    }
    SyncDirectory(directory);
    return true;
}

}  // namespace bm
