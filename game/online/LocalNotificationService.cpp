// The desktop notification stand-in: the schedule survives restarts in its file.
#include "game/online/LocalNotificationService.h"

#include "engine/core/Log.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

namespace game {

// Keeps the notifications by id in a map and mirrors that map in a JSON file: the constructor
// reads the file back, and each Schedule call changes the map and rewrites the whole file. A file
// that cannot be opened leaves the schedule empty without a log line. Channels are held in memory
// only and must be registered again after a restart.
DesktopNotificationService::DesktopNotificationService(std::filesystem::path scheduleFile) : file_(std::move(scheduleFile)) {
    std::ifstream in(file_);
    if (!in) return;
    std::stringstream text;
    text << in.rdbuf();
    const nlohmann::json json = nlohmann::json::parse(text.str(), nullptr, false);
    // The order of the tests matters: indexing a const json with a missing key is undefined, so
    // contains() comes first.
    if (!json.is_object() || !json.contains("notifications") || !json["notifications"].is_object()) {
        bm::Log::Warning("[Notifications] The schedule at {0} is not readable; starting empty", file_.string());
        return;
    }
    for (const auto& [key, n] : json["notifications"].items()) {
        if (!n.is_object()) continue;
        int id = 0;
        // Save writes the ids as object keys, which are text. A key that is no number or does not
        // fit int makes stoi throw; it is skipped and the other entries still load.
        try {
            id = std::stoi(key);
        } catch (const std::exception&) {
            continue;
        }
        scheduled_[id] = {n.value("title", ""), n.value("text", ""), n.value("firstFireTime", std::time_t{0}),
                          n.value("repeatSeconds", int64_t{0}), n.value("channel", "")};
    }
}

void DesktopNotificationService::RegisterChannel(const NotificationChannel& channel) { channels_[channel.id] = channel; }

void DesktopNotificationService::Schedule(int id, const ScheduledNotification& notification) {
    scheduled_[id] = notification;
    bm::Log::Info("[Notifications] Reminder {0} \"{1}\" first at {2}, every {3} s", id, notification.title,
                  static_cast<int64_t>(notification.firstFireTime), notification.repeatSeconds);
    Save();
}

void DesktopNotificationService::Save() const {
    nlohmann::json list = nlohmann::json::object();
    for (const auto& [id, n] : scheduled_) {
        list[std::to_string(id)] = {{"title", n.title}, {"text", n.text}, {"firstFireTime", static_cast<int64_t>(n.firstFireTime)},
                                    {"repeatSeconds", n.repeatSeconds}, {"channel", n.channel}};
    }
    // A folder that cannot be created is not reported here; the file then fails to open and the
    // check after the write logs it.
    std::error_code ec;
    if (file_.has_parent_path()) std::filesystem::create_directories(file_.parent_path(), ec);
    std::ofstream out(file_, std::ios::trunc);
    out << nlohmann::json{{"notifications", list}}.dump(2);
    if (!out) bm::Log::Error("[Notifications] Writing the schedule to {0} failed", file_.string());
}

}  // namespace game
