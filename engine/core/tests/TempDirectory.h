// A fresh temporary folder per test, removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace bm::testing {

// Gives a test its own directory under the system temp path for as long as the object lives;
// copying is deleted because two owners would both remove the same tree.
class TempDirectory {
public:
    TempDirectory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "bm-core-XXXXXX").string();
        // mkdtemp overwrites the X characters inside pattern, so afterwards pattern itself holds
        // the created path.
        const char* made = ::mkdtemp(pattern.data());
        EXPECT_NE(made, nullptr);
        path_ = pattern;
    }
    ~TempDirectory() {
        std::error_code ec;
        // The error_code overload reports failure through ec instead of throwing filesystem_error
        // out of a destructor.
        std::filesystem::remove_all(path_, ec);
    }
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace bm::testing
