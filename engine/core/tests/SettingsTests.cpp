// Settings survive a restart, saves are atomic, and unusable files are set aside with their bytes.
#include "TempDirectory.h"
#include "engine/core/Log.h"
#include "engine/core/LogCapture.h"
#include "engine/core/Settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace bm {
namespace {

namespace fs = std::filesystem;

// Exercises the settings store against real files in temporary folders: saving and reloading, a
// save stopped halfway, files that cannot be used, and the choice of data folder. A restart is
// imitated by constructing a second store on the same path, so what it reports can only have come
// from disk. The helpers read and write raw bytes in binary mode, which lets the tests compare
// files exactly.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The stream is closed on return, so the whole text is in the file before a store opens it.
void WriteAll(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::vector<fs::path> SetAsideFiles(const fs::path& dir) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(dir)) {
        // rfind with position 0 can match only at the start of the name, which makes this a prefix
        // test. What follows the prefix is left open.
        if (entry.path().filename().string().rfind("settings.json.corrupt-", 0) == 0)
            found.push_back(entry.path());
    }
    return found;
}

TEST(Settings, ValuesKeptAcrossRestartWithTheirTypes) {
    testing::TempDirectory dir;
    // The "nested" folder does not exist yet, so the save succeeds only if the store creates it.
    const fs::path file = dir.Path() / "nested" / "settings.json";
    {
        // The enclosing block destroys this store before the second one is built, so the two never
        // share the file while both are alive.
        Settings settings(file);
        EXPECT_FALSE(settings.HasKey("IsSoundOn"));
        EXPECT_EQ(settings.GetInt("IsSoundOn", 1), 1);
        settings.SetInt("IsSoundOn", 0);
        settings.SetInt("ReviewRequest", -7);
        settings.SetFloat("Sensitivity", 0.1f);
        // A float without a fractional part must still come back as a float, not be mistaken for
        // an int on reload.
        settings.SetFloat("Whole", 2.0f);
        // These digits exceed the range of a 32-bit int, and they must stay text because they were
        // stored as text.
        settings.SetString("notificationReadDate", "638712345678901234");
        settings.SetString("PushToken", "tok\"en\\ü");
        settings.SetString("Doomed", "x");
        settings.DeleteKey("Doomed");
        ASSERT_TRUE(settings.Save());
    }
    Settings restarted(file);
    EXPECT_EQ(restarted.GetInt("IsSoundOn", 1), 0);
    EXPECT_EQ(restarted.GetInt("ReviewRequest"), -7);
    EXPECT_EQ(restarted.GetFloat("Sensitivity"), 0.1f);
    EXPECT_EQ(restarted.GetFloat("Whole"), 2.0f);
    EXPECT_EQ(restarted.GetString("notificationReadDate", "0"), "638712345678901234");
    EXPECT_EQ(restarted.GetString("PushToken"), "tok\"en\\ü");
    EXPECT_FALSE(restarted.HasKey("Doomed"));
    // A key read as another type gives the default instead of a converted value.
    EXPECT_EQ(restarted.GetInt("Sensitivity", 42), 42);
    EXPECT_EQ(restarted.GetString("IsSoundOn", "none"), "none");
    EXPECT_EQ(restarted.GetFloat("PushToken", 3.5f), 3.5f);
}

TEST(Settings, SaveInterruptedBeforeRenameLeavesOldFileIntact) {
    testing::TempDirectory dir;
    const fs::path file = dir.Path() / "settings.json";
    Settings settings(file);
    settings.SetInt("IsFPSOn", 1);
    ASSERT_TRUE(settings.Save());
    const std::string before = ReadAll(file);

    settings.SetInt("IsFPSOn", 0);
    settings.SetString("PushToken", "new");
    // A hook that returns false makes Save give up and report failure before the rename, so the
    // new values never reach the real file.
    settings.SetBeforeRenameHook([] { return false; });  // "crash" with the temp file written
    EXPECT_FALSE(settings.Save());
    EXPECT_EQ(ReadAll(file), before);

    // A fresh store sees only the last completed save. The leftover temporary file is neither read
    // nor treated as an unusable settings file.
    Settings afterCrash(file);
    EXPECT_EQ(afterCrash.GetInt("IsFPSOn"), 1);
    EXPECT_FALSE(afterCrash.HasKey("PushToken"));
    EXPECT_TRUE(SetAsideFiles(dir.Path()).empty());

    // The stray temporary file does not stop the next save.
    afterCrash.SetInt("IsFPSOn", 0);
    ASSERT_TRUE(afterCrash.Save());
    EXPECT_EQ(Settings(file).GetInt("IsFPSOn", 1), 0);
}

TEST(Settings, UnusableFileIsSetAsideWithItsBytesAndReported) {
    // The first two rows are not valid JSON. The others parse but break the store's form: the top
    // level must be an object, booleans and nested objects are not accepted as values, and
    // 99999999999 is above the int32 maximum of 2147483647.
    const std::pair<const char*, std::string> cases[] = {
        {"truncated", "{\"IsSoundOn\": 1, \"Push"},
        {"empty", ""},
        {"not an object", "[1, 2, 3]"},
        {"bool value", "{\"IsSoundOn\": true}"},
        {"nested value", "{\"IsSoundOn\": {\"a\": 1}}"},
        {"int out of range", "{\"IsSoundOn\": 99999999999}"},
    };
    for (const auto& [name, content] : cases) {
        SCOPED_TRACE(name);
        testing::TempDirectory dir;
        const fs::path file = dir.Path() / "settings.json";
        WriteAll(file, content);
        // The capture has to exist before the store, because the file is loaded, and the problem
        // logged, during construction.
        LogCapture capture;

        Settings settings(file);
        EXPECT_FALSE(settings.HasKey("IsSoundOn"));
        EXPECT_TRUE(capture.Contains("set aside"));
        EXPECT_FALSE(fs::exists(file));
        const auto aside = SetAsideFiles(dir.Path());
        // Stops here unless exactly one copy was kept, since aside[0] is read next.
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(ReadAll(aside[0]), content);

        settings.SetInt("IsSoundOn", 1);
        EXPECT_TRUE(settings.Save());
        // Saving new settings must leave the set-aside copy untouched, so the old bytes can still
        // be recovered.
        EXPECT_EQ(ReadAll(aside[0]), content);
        EXPECT_EQ(Settings(file).GetInt("IsSoundOn"), 1);
    }
}

TEST(Settings, NonFiniteFloatIsRefusedSoTheFileStaysReadable) {
    testing::TempDirectory dir;
    const fs::path file = dir.Path() / "settings.json";
    Settings settings(file);
    settings.SetFloat("Volume", 0.5f);
    // JSON has no form for NaN or infinity. A refused write keeps the earlier value, so Volume
    // stays 0.5, and it creates no key where there was none, so Other stays absent.
    settings.SetFloat("Volume", std::numeric_limits<float>::quiet_NaN());
    settings.SetFloat("Other", std::numeric_limits<float>::infinity());
    ASSERT_TRUE(settings.Save());
    Settings restarted(file);
    EXPECT_EQ(restarted.GetFloat("Volume"), 0.5f);
    EXPECT_FALSE(restarted.HasKey("Other"));
    EXPECT_TRUE(SetAsideFiles(dir.Path()).empty());
}

// Sets an environment variable for the length of a scope, or unsets it when the value is null, and
// puts the earlier state back on destruction. The environment is shared by the whole process, so a
// change left behind would reach later tests.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied into a string because the pointer from getenv may stop being
        // valid once the variable is changed.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object. The callers here pass string
    // literals.
    const char* name_;
    // Empty means the variable was not set, which differs from being set to an empty string.
    std::optional<std::string> old_;
};

TEST(Settings, DataDirectoryLookupOrder) {
    struct Case {
        const char* dataDir;
        const char* xdg;
        const char* home;
        fs::path expected;
    };
    // The rows go from the strongest source to the weakest. A relative XDG path is ignored and the
    // lookup falls through to the home folder, just as when it is unset.
    const Case cases[] = {
        {"/tmp/bm-a", "/xdg", "/home/p", "/tmp/bm-a"},
        {nullptr, "/xdg", "/home/p", "/xdg/brackmoor"},
        {nullptr, "relative/xdg", "/home/p", "/home/p/.local/share/brackmoor"},
        {nullptr, nullptr, "/home/p", "/home/p/.local/share/brackmoor"},
    };
    for (const Case& c : cases) {
        // The three guards are destroyed at the end of the iteration, so the next row starts from
        // the original environment.
        ScopedEnv a("BRACKMOOR_DATA_DIR", c.dataDir), b("XDG_DATA_HOME", c.xdg), h("HOME", c.home);
        EXPECT_EQ(Settings::DataDirectory(), c.expected);
    }
}

TEST(Settings, DefaultStoreFollowsTheDataDirectorySetter) {
    testing::TempDirectory first, second;
    Settings::SetDataDirectory(first.Path());
    Settings::Default().SetInt("IsMissionsOn", 0);
    ASSERT_TRUE(Settings::Default().Save());
    EXPECT_TRUE(fs::exists(first.Path() / "settings.json"));

    Settings::SetDataDirectory(second.Path());
    EXPECT_EQ(Settings::Default().File(), second.Path() / "settings.json");
    // After the switch, the default store reflects the second folder and carries over no values
    // from the first.
    EXPECT_FALSE(Settings::Default().HasKey("IsMissionsOn"));

    Settings::SetDataDirectory(first.Path());
    // Going back reads the saved 0 from the first folder; the fallback of 1 would show that
    // nothing was loaded.
    EXPECT_EQ(Settings::Default().GetInt("IsMissionsOn", 1), 0);

    // Clearing the override goes back to the lookup, kept off the real user folder here.
    ScopedEnv env("BRACKMOOR_DATA_DIR", second.Path().c_str());
    // An empty path removes the override instead of naming a folder, so the environment variable
    // set just above decides.
    Settings::SetDataDirectory({});
    EXPECT_EQ(Settings::Default().File(), second.Path() / "settings.json");
}

}  // namespace
}  // namespace bm
