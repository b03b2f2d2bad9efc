// The share routine and its screenshot.
#include "game/online/NativeShareHandler.h"

#include "engine/core/Log.h"
#include "game/online/OnlineContext.h"

#include <stb_image_write.h>

namespace game {

namespace {

// Runs a share from request to result: the work waits for the end of the frame when a scheduler is
// set, then option 0 writes a PNG and shares it with the link and text, while option 1 shares the
// link and text alone. Both results are logged here, but only option 0 goes on to the game-over
// completion hook. Other option values do nothing.
void LogResult(ShareResult result, const std::string& app) {
    bm::Log::Info("Share result: {0}, selected app: {1}", ShareResultName(result), app);
}

}  // namespace

void NativeShareHandler::ShareSomething(int ShareOptionIndex) {
    // The queued work keeps a bare pointer to this handler, as does the share callback of option
    // 0, so the handler must still exist when either runs.
    if (AtEndOfFrame) AtEndOfFrame([this, ShareOptionIndex] { TakeScreenshotAndShare(ShareOptionIndex); });
    else TakeScreenshotAndShare(ShareOptionIndex);
}

void NativeShareHandler::TakeScreenshotAndShare(int option) {
    if (option == 0) {
        const auto path = MakeSampleScreenShotImage();
        if (!path) {
            // The game-over screen hid its buttons for the share; it gets them back either way.
            bm::Log::Error("[Share] The screenshot could not be made; nothing is shared");
            OnGameOverShared(ShareResult::NotShared, "");
            return;
        }
        shareSheet_.Share({m_AndroidUrl, kInvitationText, *path},
                          [this](ShareResult result, const std::string& app) { OnGameOverShared(result, app); });
        return;
    }
    if (option == 1) {
        shareSheet_.Share({m_AndroidUrl, kInvitationText, std::nullopt}, LogResult);
    }
}

std::optional<std::filesystem::path> NativeShareHandler::MakeSampleScreenShotImage() {
    const auto screen = ReadScreen ? ReadScreen() : std::nullopt;
    // The PNG writer reads height rows of width * 3 bytes without knowing the buffer's length, so
    // the size must match exactly: 1920 x 1080 needs 6220800 bytes. The casts widen before
    // multiplying, so the product is not computed in int.
    if (!screen || screen->width <= 0 || screen->height <= 0 ||
        screen->rgb.size() != static_cast<size_t>(screen->width) * static_cast<size_t>(screen->height) * 3) {
        bm::Log::Error("[Share] The screen could not be read");
        return std::nullopt;
    }
    std::error_code ec;
    std::filesystem::create_directories(cacheFolder_, ec);
    const std::filesystem::path path = cacheFolder_ / kScreenshotFileName;
    // A folder error is tested first and skips the write. The last argument is the bytes per row,
    // and a return of 0 means failure.
    if (ec || stbi_write_png(path.string().c_str(), screen->width, screen->height, 3, screen->rgb.data(), screen->width * 3) == 0) {
        bm::Log::Error("[Share] Writing the screenshot to {0} failed", path.string());
        return std::nullopt;
    }
    return path;
}

void NativeShareHandler::OnGameOverShared(ShareResult result, const std::string& app) {
    LogResult(result, app);
    const auto& complete = OnlineContext::Current().hooks.OnShareScreenshotComplete;
    if (!complete || !complete()) bm::Log::Error("Game over screen not found !!!");
}

}  // namespace game
