// Shares the game from the game-over screen: the store link and the invitation text, with a
// screenshot of the finished frame (option 0) or without (option 1).
#pragma once

#include "game/online/ShareSheet.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace game {

class NativeShareHandler {
public:
    static constexpr const char* kInvitationText =
        "Hop on Brackmoor. It's a new game that is trying to break the world record for the most players online in a single game.";
    static constexpr const char* kScreenshotFileName = "shared img.png";

    struct Screen {
        int width = 0;
        int height = 0;
        std::vector<uint8_t> rgb;  // width * height * 3, top row first
    };

    NativeShareHandler(ShareSheet& shareSheet, std::filesystem::path cacheFolder)
        : shareSheet_(shareSheet), cacheFolder_(std::move(cacheFolder)) {}

    // Starts the share routine at the end of the current frame.
    void ShareSomething(int ShareOptionIndex);
    // The routine itself; the caller runs it once the frame is finished.
    void TakeScreenshotAndShare(int option);
    // The screenshot's path in the cache folder; empty when the screen could not be read or written.
    std::optional<std::filesystem::path> MakeSampleScreenShotImage();
    const std::string& GetPlatformSpecificAppURL() const { return m_AndroidUrl; }

    std::string m_AndroidUrl = "https://play.google.com/store/apps/details?id=com.tallowreach.brackmoor";
    // Reads the finished frame; unset or empty: no screenshot.
    std::function<std::optional<Screen>()> ReadScreen;
    // Runs work at the end of the current frame; unset, at once.
    std::function<void(std::function<void()>)> AtEndOfFrame;

private:
    void OnGameOverShared(ShareResult result, const std::string& app);

    ShareSheet& shareSheet_;
    std::filesystem::path cacheFolder_;
};

}  // namespace game
