// The daily reminders: at every start, the notification permission where the system asks for it,
// the "default_channel" channel and three reminders a day at 09:00, 13:00 and 19:00 local time.
#pragma once

#include "game/online/LocalNotificationService.h"

#include <ctime>
#include <functional>

namespace game {

class SilentNotification_Manager {
public:
    static constexpr int kPermissionApiLevel = 33;
    static constexpr int kReminderHours[3] = {9, 13, 19};

    explicit SilentNotification_Manager(LocalNotificationService& service) : service_(service) {}

    // What the manager does when it starts.
    void Start();
    void RequestNotificationPermission();
    void InitializeAndroidNotifications();
    bool AndroidVersionAtLeast(int version) const { return service_.ApiLevel() >= version; }
    // Reminder `id` at today's local date and the given time, repeating daily. The same id
    // replaces an earlier start's reminder instead of adding one.
    void ScheduleAndroidNotification(int id, int hour, int minute);

    // Today's local date at hour:minute, as seconds since the epoch.
    static std::time_t TodayAt(std::time_t now, int hour, int minute);

    std::function<std::time_t()> Now = [] { return std::time(nullptr); };

private:
    LocalNotificationService& service_;
};

}  // namespace game
