// Named resources load from the content folder; anything missing, malformed or outside it is empty.
#include "TempDirectory.h"
#include "engine/core/Resources.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace bm {
namespace {

namespace fs = std::filesystem;

// Builds a small content tree in a temporary folder and checks which names load from it, which are
// refused and with what reason, then checks how the content root is found. The helper creates
// parent folders first, because opening an output stream does not create them.
void Write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

TEST(Resources, LoadsByNameAndReportsWhyNot) {
    testing::TempDirectory dir;
    const fs::path content = dir.Path() / "content";
    Write(content / "resources" / "GameServiceData.json", R"({"Map": "BeachMap", "MaxUsers": 40})");
    Write(content / "resources" / "Input" / "PlayerActions.json", R"({"maps": []})");
    Write(content / "resources" / "Broken.json", R"({"Map": )");
    // This file really exists where "../../secret" leads from content/resources, so a refusal must
    // come from the check of the name and not from a missing file.
    Write(dir.Path() / "secret.json", R"({"key": "x"})");
    Resources resources(content);

    const auto data = resources.Load("GameServiceData");
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ((*data)["Map"], "BeachMap");
    EXPECT_EQ((*data)["MaxUsers"], 40);
    EXPECT_TRUE(resources.Load("Input/PlayerActions").has_value());

    // Pairs a name with a fragment of the expected reason. Telling "invalid" from "not found"
    // shows that a bad name was refused as a name.
    const std::pair<const char*, const char*> misses[] = {
        {"Missing", "not found"},
        {"Broken", "not valid JSON"},
        {"", "invalid"},
        {"../../secret", "invalid"},
        {"Input/../../../secret", "invalid"},
        {"/etc/passwd", "invalid"},
        {"Input//PlayerActions", "invalid"},
        {"Game Service", "invalid"},
    };
    for (const auto& [name, reason] : misses) {
        std::string whyNot;
        EXPECT_FALSE(resources.Load(name, &whyNot).has_value()) << name;
        EXPECT_NE(whyNot.find(reason), std::string::npos) << name << ": " << whyNot;
    }
}

TEST(Resources, ContentRootFromEnvironmentOrAboveTheProgram) {
    ::setenv("BRACKMOOR_CONTENT_DIR", "/somewhere/content", 1);
    // The variable's value is returned as given, although no such folder is expected to exist.
    EXPECT_EQ(Resources::FindContentRoot(), fs::path("/somewhere/content"));
    ::unsetenv("BRACKMOOR_CONTENT_DIR");
    // Test programs live in the build tree under the source tree, whose content folder is found.
    const fs::path found = Resources::FindContentRoot();
    // With the variable unset, this relies on the test program running from a build tree that has
    // the content folder above it.
    EXPECT_EQ(found.filename(), "content");
    EXPECT_TRUE(fs::is_directory(found));
}

}  // namespace
}  // namespace bm
