// The account notices popup's content: the notices the services hold for the player, the text
// that lists them, and marking them read when the popup closes.
#pragma once

#include "engine/services/ServicesTypes.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace game {

class DSA_NotificationHandler {
public:
    // The popup's label; unset, the text is only kept.
    std::function<void(const std::string&)> notificationMsgTextRef;
    // Shows the popup through the view controller; unset, nothing is shown.
    std::function<void()> ShowPopup;
    std::vector<bm::AccountNotice> notificationsRef;
    std::string text;

    // Takes over the notices, fills the label and shows the popup.
    void Show_DSANotifications(const std::vector<bm::AccountNotice>& notices);
    // Marks every held notice read; the list stays until the next Show_DSANotifications.
    void Close_DSANotifications();

    // One block per notice, each followed by a blank line. Service-supplied values are escaped
    // so they cannot open the text renderer's tags.
    static std::string BuildText(const std::vector<bm::AccountNotice>& notices, const std::string& informationUrl);
    // '<' and '>' become their full-width forms; control characters other than a line break go.
    static std::string EscapeLabelText(std::string_view text);
};

// The app-update popup's rules, from the version check's answer.
struct UpdateNotificationRules {
    // The popup shows when the services' latest version differs from the build's version label.
    static bool NeedsUpdate(const std::string& latestGameVersion, const std::string& buildVersion) {
        return latestGameVersion != buildVersion;
    }
    // With a forced update the player can only go to the store.
    static bool ShowsCancelButton(bool isForceUpdate) { return !isForceUpdate; }
};

}  // namespace game
