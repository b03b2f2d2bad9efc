// mailto: links and the desktop's link opener. The opener runs without a shell, so nothing in
// the link can reach a command line.
#include "game/online/SendMailCrossPlatform.h"

#include "engine/core/Log.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cctype>

// Opens a prefilled mail through a mailto: link. SendEmail checks the address, builds the link and
// passes it to the given opener, or to xdg-open when none is given. Only the subject and body are
// percent-encoded; the address enters the link as it stands, which is why its characters are
// restricted beforehand.
extern char** environ;

namespace game {

namespace {

bool IsPlainAddress(std::string_view email) {
    const size_t at = email.find('@');
    // The text needs exactly one '@' with something on both sides: "a@b" passes, while "@b", "a@"
    // and "a@b@c" do not.
    if (email.empty() || email.size() > 254 || at == 0 || at == std::string_view::npos || at + 1 >= email.size() ||
        email.find('@', at + 1) != std::string_view::npos) {
        return false;
    }
    for (const char c : email) {
        const unsigned char u = static_cast<unsigned char>(c);
        // Characters such as '?', '&' and '%' have a meaning in the link and would change its
        // fields, so they are refused.
        if (!std::isalnum(u) && c != '.' && c != '@' && c != '_' && c != '-' && c != '+') return false;
    }
    return true;
}

}  // namespace

std::string SendMailCrossPlatform::MyEscapeURL(std::string_view url) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : url) {
        // isalnum is undefined for negative values, which a plain char can hold for bytes above
        // 127.
        const unsigned char u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += c;
        } else {
            out += '%';
            // Each byte becomes its high and low four bits in hex: '&' is 0x26 and gives "%26". A
            // multi-byte UTF-8 character gives one such group per byte.
            out += kHex[u >> 4];
            out += kHex[u & 0x0F];
        }
    }
    return out;
}

std::string SendMailCrossPlatform::BuildMailto(const std::string& email, const std::string& subject, const std::string& body) {
    return "mailto:" + email + "?subject=" + MyEscapeURL(subject) + "&body=" + MyEscapeURL(body);
}

bool SendMailCrossPlatform::SendEmail(const std::string& email, const std::string& subject, const std::string& body, const Opener& opener) {
    if (!IsPlainAddress(email)) {
        bm::Log::Error("[Mail] '{0}' is not a mail address; no mail is opened", email);
        return false;
    }
    const std::string url = BuildMailto(email, subject, body);
    const bool opened = opener ? opener(url) : OpenWithDesktop(url);
    if (!opened) bm::Log::Error("[Mail] Opening {0} failed", url);
    return opened;
}

bool SendMailCrossPlatform::OpenWithDesktop(const std::string& url) {
    // argv takes writable char pointers, hence the local copies, which stay alive through the
    // spawn.
    std::string program = "xdg-open";
    std::string argument = url;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) return false;
    int status = 0;
    // Blocks the caller until xdg-open exits, and also reaps the child process. An exit by signal
    // or with a nonzero code counts as failure.
    if (waitpid(pid, &status, 0) < 0) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace game
