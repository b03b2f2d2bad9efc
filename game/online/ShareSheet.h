// The device's share sheet as the game uses it (a link, a text, an optional file, a result), and
// the desktop's stand-in, which writes what would be shared into a folder and logs it.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace game {

enum class ShareResult { Shared, NotShared, Unknown };

const char* ShareResultName(ShareResult result);

struct ShareRequest {
    std::string link;
    std::string text;
    std::optional<std::filesystem::path> file;
};

class ShareSheet {
public:
    using Callback = std::function<void(ShareResult result, const std::string& chosenApp)>;
    virtual ~ShareSheet() = default;
    virtual void Share(const ShareRequest& request, Callback callback) = 0;
};

class DesktopShareSheet final : public ShareSheet {
public:
    explicit DesktopShareSheet(std::filesystem::path outbox) : outbox_(std::move(outbox)) {}
    // Writes "share.txt" (text, a blank line, the link) and a copy of the file into the outbox.
    void Share(const ShareRequest& request, Callback callback) override;

private:
    std::filesystem::path outbox_;
};

}  // namespace game
