// Daily reminder scheduling.
#include "game/online/SilentNotification_Manager.h"

namespace game {

// Each start asks for the notification permission where it is needed, then registers the channel
// and after it the reminders that name it. Nothing waits for the permission's answer, so the
// reminders are handed to the service either way.
void SilentNotification_Manager::Start() {
    RequestNotificationPermission();
    InitializeAndroidNotifications();
}

void SilentNotification_Manager::RequestNotificationPermission() {
    if (AndroidVersionAtLeast(kPermissionApiLevel) && !service_.HasNotificationPermission()) service_.RequestNotificationPermission();
}

void SilentNotification_Manager::InitializeAndroidNotifications() {
    service_.RegisterChannel({"default_channel", "Default Channel", "Generic notifications", 3});
    for (int i = 0; i < 3; ++i) ScheduleAndroidNotification(i + 1, kReminderHours[i], 0);
}

void SilentNotification_Manager::ScheduleAndroidNotification(int id, int hour, int minute) {
    // The first time may already have passed: at 20:30 the 09:00 reminder still goes out with
    // 09:00 of the same day, plus the 86,400-second repeat.
    service_.Schedule(id, {"Come Play Brackmoor!", "See how long you can survive for!", TodayAt(Now(), hour, minute), 24 * 3600,
                           "default_channel"});
}

std::time_t SilentNotification_Manager::TodayAt(std::time_t now, int hour, int minute) {
    std::tm local{};
    localtime_r(&now, &local);
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = 0;
    local.tm_isdst = -1;  // the date's own daylight-saving rule
    return std::mktime(&local);
}

}  // namespace game
