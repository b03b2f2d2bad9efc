// Local notifications as the daily reminders need them (a channel, repeating notifications by id,
// the notification permission), and the desktop's stand-in, which keeps the schedule in a JSON
// file and logs it.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>

namespace game {

struct NotificationChannel {
    std::string id;
    std::string name;
    std::string description;
    int importance = 3;
};

struct ScheduledNotification {
    std::string title;
    std::string text;
    std::time_t firstFireTime = 0;  // local wall time as seconds since the epoch
    int64_t repeatSeconds = 0;
    std::string channel;
};

class LocalNotificationService {
public:
    virtual ~LocalNotificationService() = default;
    // The system's API level; 0 where it has none (the desktop).
    virtual int ApiLevel() const = 0;
    virtual bool HasNotificationPermission() const = 0;
    // Asks without waiting for the answer.
    virtual void RequestNotificationPermission() = 0;
    virtual void RegisterChannel(const NotificationChannel& channel) = 0;
    // A notification with the same id replaces the one scheduled before.
    virtual void Schedule(int id, const ScheduledNotification& notification) = 0;
};

class DesktopNotificationService final : public LocalNotificationService {
public:
    explicit DesktopNotificationService(std::filesystem::path scheduleFile);

    int ApiLevel() const override { return 0; }
    bool HasNotificationPermission() const override { return true; }
    void RequestNotificationPermission() override {}
    void RegisterChannel(const NotificationChannel& channel) override;
    void Schedule(int id, const ScheduledNotification& notification) override;

    const std::map<int, ScheduledNotification>& Scheduled() const { return scheduled_; }

private:
    void Save() const;

    std::filesystem::path file_;
    std::map<std::string, NotificationChannel> channels_;
    std::map<int, ScheduledNotification> scheduled_;
};

}  // namespace game
