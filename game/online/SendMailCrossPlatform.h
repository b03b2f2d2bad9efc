// The settings screen's contact button: a mailto: link opened with the desktop's link opener.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace game {

class SendMailCrossPlatform {
public:
    // Opens a link; the desktop default runs xdg-open with the link as its only argument.
    using Opener = std::function<bool(const std::string& url)>;

    // False (logged) when the address is not a plain mail address or the opener failed.
    static bool SendEmail(const std::string& email, const std::string& subject, const std::string& body, const Opener& opener = {});
    static std::string BuildMailto(const std::string& email, const std::string& subject, const std::string& body);
    // Percent-encodes everything but letters, digits and "-_.~"; a space becomes "%20".
    static std::string MyEscapeURL(std::string_view url);
    static bool OpenWithDesktop(const std::string& url);
};

}  // namespace game
