// Account notice text and read marks.
#include "game/online/DSA_NotificationHandler.h"

#include "game/online/AuthenticationUtils.h"
#include "game/online/OnlineContext.h"

namespace game {

// Turns account notices into one escaped label text, hands it to the popup's callbacks, and
// reports the notices as read on closing. Show_DSANotifications replaces the held list and fills
// the label before the popup opens; Close_DSANotifications later walks that same list, so it marks
// the notices of the latest show.
void DSA_NotificationHandler::Show_DSANotifications(const std::vector<bm::AccountNotice>& notices) {
    notificationsRef.clear();
    notificationsRef.insert(notificationsRef.end(), notices.begin(), notices.end());
    text = BuildText(notificationsRef, OnlineContext::Current().DsaInformationUrl);
    if (notificationMsgTextRef) notificationMsgTextRef(text);
    if (ShowPopup) ShowPopup();
}

void DSA_NotificationHandler::Close_DSANotifications() {
    for (const bm::AccountNotice& notice : notificationsRef) AuthenticationUtils::OnNotificationRead(notice);
}

std::string DSA_NotificationHandler::BuildText(const std::vector<bm::AccountNotice>& notices, const std::string& informationUrl) {
    std::string out;
    for (const bm::AccountNotice& n : notices) {
        out += "Your account or content has been affected by DSA action.\nRetrieve details and appeal via:[";
        out += EscapeLabelText(informationUrl);
        out += "] (Case ID[" + EscapeLabelText(n.caseId) + "] and Player ID[" + EscapeLabelText(n.playerId) + "] needed).\nProject ID : ";
        out += EscapeLabelText(n.projectId) + "\nMessage : " + EscapeLabelText(n.message) + "\n\n";
    }
    return out;
}

std::string DSA_NotificationHandler::EscapeLabelText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Unsigned, because where char is signed the bytes from 0x80 up, which make up multi-byte
        // UTF-8 characters, would compare below 0x20 and be dropped.
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '<') out += "\xEF\xBC\x9C";       // U+FF1C
        else if (c == '>') out += "\xEF\xBC\x9E";  // U+FF1E
        else if ((u < 0x20 && c != '\n') || u == 0x7F) continue;
        else out += c;
    }
    return out;
}

}  // namespace game
