// The desktop share stand-in.
#include "game/online/ShareSheet.h"

#include "engine/core/Log.h"

#include <fstream>

namespace game {

// Names the share results and carries out a desktop share by writing into the outbox folder. Share
// does all its work within the call: folder, text, optional file, log line, then the callback. A
// failed step skips the writes after it, but the callback still runs, with NotShared.
const char* ShareResultName(ShareResult result) {
    switch (result) {
        case ShareResult::Shared: return "Shared";
        case ShareResult::NotShared: return "NotShared";
        case ShareResult::Unknown: return "Unknown";
    }
    return "Unknown";
}

void DesktopShareSheet::Share(const ShareRequest& request, Callback callback) {
    std::error_code ec;
    std::filesystem::create_directories(outbox_, ec);
    bool ok = !ec;
    if (ok) {
        std::ofstream text(outbox_ / "share.txt", std::ios::binary | std::ios::trunc);
        text << request.text << "\n\n" << request.link << "\n";
        ok = static_cast<bool>(text);
    }
    if (ok && request.file) {
        // Only the file's own name is kept, so a later share of the same name replaces the earlier
        // copy. Passing ec makes a failed copy set the code instead of throwing.
        std::filesystem::copy_file(*request.file, outbox_ / request.file->filename(), std::filesystem::copy_options::overwrite_existing, ec);
        ok = !ec;
    }
    if (!ok) bm::Log::Error("[Share] Writing the shared content to {0} failed", outbox_.string());
    else bm::Log::Info("[Share] Shared to {0}: {1} {2}", outbox_.string(), request.link, request.file ? request.file->string() : "");
    if (callback) callback(ok ? ShareResult::Shared : ShareResult::NotShared, "desktop");
}

}  // namespace game
