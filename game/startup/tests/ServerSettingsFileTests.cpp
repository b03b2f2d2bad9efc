// The dedicated server's settings file: what it accepts over the defaults, and that every bad file
// is refused with a message naming the file, the setting and what would be right.
#include "game/startup/ServerSettingsFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace game {
namespace {

// Feeds short JSON texts to the settings parser and checks both outcomes: accepted files yield the
// named values over the defaults, refused ones yield no settings and a precise message. Accepted
// settings are also applied to the network settings, so the whole path from text to engine value
// is covered. A last test goes through a real file on disk.
TEST(ServerSettingsFile, DefaultsHoldTheDownstreamGoalAndFilesSetWhatTheyName) {
    const ServerSettingsFile defaults;
    EXPECT_EQ(defaults.targetBitsPerSecond, 100000u);
    EXPECT_EQ(defaults.snapshotRate, 60);
    EXPECT_EQ(defaults.interestRadius, 150);

    // The radius has a default, so rows that do not name one expect the untouched 150.
    struct Case {
        const char* text;
        uint32_t bits;
        int rate;
        int radius = 150;
    };
    const Case cases[] = {
        {"{}", 100000, 60},
        {R"({"snapshotRate": 30})", 100000, 30},
        {R"({"targetBitsPerSecond": 0})", 0, 60},  // no budget: one datagram per snapshot
        {R"({"targetBitsPerSecond": 250000, "snapshotRate": 1})", 250000, 1},
        {R"({"targetBitsPerSecond": 6144, "snapshotRate": 1})", 6144, 1},  // exactly 64 bytes a snapshot
        {R"({"interestRadius": 0})", 100000, 60, 0},                        // every ghost to every player
        {R"({"interestRadius": 400, "snapshotRate": 30})", 100000, 30, 400},
    };
    for (const Case& c : cases) {
        std::string error;
        // The file name passed here serves the messages; the text itself is given directly, and no
        // such file has to exist.
        const auto settings = ServerSettingsFile::Parse(c.text, "server.json", error);
        ASSERT_TRUE(settings) << c.text << ": " << error;
        EXPECT_EQ(settings->targetBitsPerSecond, c.bits) << c.text;
        EXPECT_EQ(settings->snapshotRate, c.rate) << c.text;
        // Made anew for each row, so a value that ApplyTo failed to write could not be hidden by
        // the row before.
        bm::NetworkSettings network;
        settings->ApplyTo(network);
        EXPECT_EQ(network.snapshotTargetBitsPerSecond, c.bits);
        EXPECT_EQ(network.snapshotRate, c.rate);
        EXPECT_EQ(network.snapshotInterestRadius, static_cast<float>(c.radius)) << c.text;
    }
}

TEST(ServerSettingsFile, BadFilesAreRefusedWithAClearMessage) {
    struct Case {
        const char* text;
        const char* message;  // a part of the message
    };
    // Several rows sit close to valid input. 45 lies between 1 and 60 but does not divide 60. 1e5
    // equals a legal 100000, yet it is written as a floating-point number. 4294967296 is 2^32,
    // which would wrap to 0 in 32 bits and pass as "no budget" if it were narrowed before the
    // range check. 20000 is inside the range but too little at the default 60 snapshots a second,
    // while 6144 passes above at a rate of 1, so the budget is judged together with the rate.
    const Case cases[] = {
        {"", "not a JSON object"},
        {"[60]", "not a JSON object"},
        {R"({"snapshotRate": 60)", "not a JSON object"},
        {R"({"snapshotrate": 30})", "unknown setting 'snapshotrate'"},
        {R"({"snapshotRate": 0})", "one of 1, 2, 3, 4, 5, 6, 10, 12, 15, 20, 30, 60), not 0"},
        {R"({"snapshotRate": 45})", "must divide the 60 Hz tick"},
        {R"({"snapshotRate": 120})", "not 120"},
        {R"({"snapshotRate": 30.5})", "not 30.5"},
        {R"({"snapshotRate": "30"})", "not \"30\""},
        {R"({"targetBitsPerSecond": -1})", "from 0 to 100000000, not -1"},
        {R"({"targetBitsPerSecond": 1e5})", "not 100000.0"},
        {R"({"targetBitsPerSecond": 4294967296})", "not 4294967296"},
        {R"({"interestRadius": -5})", "from 0 to 100000, not -5"},
        {R"({"interestRadius": 150.5})", "not 150.5"},
        {R"({"targetBitsPerSecond": 20000})", "leaves 29 bytes per snapshot at 60 snapshots a second; at least 36480"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(ServerSettingsFile::Parse(c.text, "server.json", error)) << c.text;
        EXPECT_NE(error.find("settings file 'server.json'"), std::string::npos) << error;
        // Only a part of each message is matched, so its other wording can change without touching
        // the table.
        EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " -> " << error;
    }
}

TEST(ServerSettingsFile, LoadReadsTheFileAndNamesOneItCannotRead) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "bm_server_settings_test";
    // Accepts a folder left by an earlier run, and opening the stream below truncates an old file.
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / "server.json";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before Load opens it.
    std::ofstream(file) << R"({"snapshotRate": 20})";
    std::string error;
    const auto settings = ServerSettingsFile::Load(file, error);
    ASSERT_TRUE(settings) << error;
    EXPECT_EQ(settings->snapshotRate, 20);
    EXPECT_FALSE(ServerSettingsFile::Load(dir / "missing.json", error));
    EXPECT_NE(error.find("missing.json' cannot be read"), std::string::npos) << error;
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace game
