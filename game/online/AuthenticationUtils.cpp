// Sign-in flows: the platform sign-in, the notice check, the records' initialisation and the held
// notices, with every service failure caught so the start screen always goes on.
#include "game/online/AuthenticationUtils.h"

#include "engine/core/Log.h"
#include "engine/core/Settings.h"
#include "engine/services/ServicesClient.h"
#include "game/online/OnlineContext.h"
#include "game/ui/MenuUIHandler.h"

#include <charconv>
#include <memory>
#include <optional>

namespace game {

namespace {

using Notices = std::vector<bm::AccountNotice>;

// Accepts only text that is entirely one base-10 integer. "1700" gives 1700 and "-5" gives -5,
// while "17a", " 17", "" and a number too large for int64_t all give nullopt.
std::optional<int64_t> ParseStamp(std::string_view text) {
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops quietly at the first character it cannot use, so the end test is what
    // refuses "17a" instead of reading it as 17.
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// Without a menu instance the line is dropped, so flows may report status whether or not the menu
// exists.
void ShowStatus(const std::string& line) {
    if (MenuUIHandler::Instance != nullptr) MenuUIHandler::Instance->UpdateConnectionStatus(line);
}

// What one flow carries from step to step.
struct Flow {
    std::string name;  // "" for the guest flow, else the status-line name of the platform flow
    // Stays nullopt until NoticeCheck has fetched a list. A fetched but empty list still counts as
    // held and is passed to the hook.
    std::optional<Notices> held;
    AuthenticationUtils::Done done;
};

// The common last step of success and failure. Each path through a flow must reach it exactly
// once, because it is what calls done.
void ShowHeldNotices(const std::shared_ptr<Flow>& flow) {
    if (flow->held) {
        const auto& show = OnlineContext::Current().hooks.ShowDSANotifications;
        // The hook reports by its return value, so an unset hook and one that answers false are
        // logged alike. Neither stops the flow.
        if (!show || !show(*flow->held)) bm::Log::Error("PopupName.DSANotificationPopup is not assigned in ViewController");
        flow->held.reset();
    }
    if (flow->done) flow->done();
}

// Ends the flow instead of only reporting, so callers must return straight after it. Going through
// ShowHeldNotices means that notices fetched before a later step failed are still shown.
void Fail(const std::shared_ptr<Flow>& flow, const std::string& error) {
    bm::Log::Error("[Auth] Sign-in failed: {0}", error);
    if (!flow->name.empty()) ShowStatus(fmt::format("[Init Screen] {0} : ${1}", flow->name, error));
    ShowHeldNotices(flow);
}

// Fetches the notice list only when the service holds a notice newer than the last one read.
void NoticeCheck(const std::shared_ptr<Flow>& flow, const bm::ServicesSession& session, std::function<void()> next) {
    // A session with no date and one whose date is not a number are treated the same: there is
    // nothing to compare, so the fetch is skipped and the flow goes on.
    const auto serviceDate = session.lastNotificationDate ? ParseStamp(*session.lastNotificationDate) : std::nullopt;
    // Equal stamps count as read. With 100 stored, a service date of 100 skips the fetch and 101
    // triggers it.
    if (!serviceDate || AuthenticationUtils::GetLastNotificationReadDate() >= *serviceDate) {
        next();
        return;
    }
    // The next step waits for this answer. If the fetch fails, Fail ends the flow and next is not
    // run, so the records are not initialised.
    OnlineContext::Current().Services().GetNotices().Then([flow, next](bm::ServiceResult<bm::AccountNotices>& notices) {
        if (!notices.Ok()) {
            Fail(flow, notices.Error());
            return;
        }
        // The list is only kept here and shown when the flow ends. Holding it does not move the
        // stored read date; OnNotificationRead does that.
        flow->held = notices.Value().notices;
        next();
    });
}

// Last working step of both the guest and the platform flows. Either outcome leads to
// ShowHeldNotices, directly or through Fail.
void InitRecords(const std::shared_ptr<Flow>& flow, const CloudSaveDataUtils::UserAccountDetails& account) {
    CloudSaveDataUtils::InitCloudSaveData(account, [flow](const std::optional<std::string>& failure) {
        if (failure) {
            Fail(flow, *failure);
            return;
        }
        ShowHeldNotices(flow);
    });
}

// Shared by both platform sign-ins: the caller makes the provider's service call and passes it in,
// and name is only used for the failure status line.
void PlatformFlow(const std::string& name, bm::ServiceCall<bm::ServicesSession> signIn,
                  const CloudSaveDataUtils::UserAccountDetails& account, AuthenticationUtils::Done done) {
    // The flow is shared because its callbacks run after this function has returned, and all of
    // them need the same held list and done.
    auto flow = std::make_shared<Flow>(Flow{name, std::nullopt, std::move(done)});
    signIn.Then([flow, account](bm::ServiceResult<bm::ServicesSession>& result) {
        if (!result.Ok()) {
            Fail(flow, result.Error());
            return;
        }
        // The session is copied out because the notice check may finish in a later callback, when
        // the result reference is no longer usable.
        const bm::ServicesSession session = result.Value();
        NoticeCheck(flow, session, [flow, session, account] {
            bm::Log::Info("[Auth] Signed in, player id {0}", session.playerId);
            ShowStatus(fmt::format("[Init Screen] Signed in: {0}", session.playerId));
            InitRecords(flow, account);
        });
    });
}

}  // namespace

// Runs in order: anonymous sign-in, an optional rename, the notice check, then the records. A
// failure at any of these steps skips the rest and goes to Fail.
void AuthenticationUtils::SignInGuestAsync(Done done) {
    OnlineContext& context = OnlineContext::Current();
    // The empty name makes Fail log a guest failure without writing a status line.
    auto flow = std::make_shared<Flow>(Flow{"", std::nullopt, std::move(done)});
    context.Services().SignInAnonymously().Then([flow](bm::ServiceResult<bm::ServicesSession>& result) {
        if (!result.Ok()) {
            Fail(flow, result.Error());
            return;
        }
        OnlineContext& ctx = OnlineContext::Current();
        const std::string name = RemoveWhiteSpaces(ctx.PlayerName);
        // Both the renamed and the unnamed route continue here, so the notice check and the
        // records step exist once.
        const auto afterName = [flow](bm::ServicesSession session) {
            bm::Log::Info("[Auth] Guest signed in, player id {0}, name {1}", session.playerId, session.playerName);
            NoticeCheck(flow, session, [flow] {
                const OnlineContext& c = OnlineContext::Current();
                InitRecords(flow, {"GuestLoginId", "GuestABC", c.GuestEmailAddress});
            });
        };
        // A name that is empty, or was made only of spaces, skips the rename and goes on with the
        // session from the sign-in.
        if (name.empty()) {
            afterName(result.Value());
            return;
        }
        ctx.Services().UpdatePlayerName(name).Then([flow, afterName](bm::ServiceResult<std::string>& renamed) {
            if (!renamed.Ok()) {
                Fail(flow, renamed.Error());
                return;
            }
            // The rename answers with a string, not a session, so the session is read again from
            // the client. A default one stands in if the client has none.
            afterName(OnlineContext::Current().Services().Session().value_or(bm::ServicesSession{}));
        });
    });
}

void AuthenticationUtils::SignInWithAndroidPlayGamesAsync(const std::string& accountId, const std::string& authCode,
                                                          const UserAccountDetails& userAccountDetails, Done done) {
    ShowStatus("[Init Screen] SignInWithAndroidPlayGamesAsync");
    PlatformFlow("SignInWithAndroidPlayGamesAsync",
                 OnlineContext::Current().Services().SignInWithPlatform(kGooglePlayProvider, accountId, authCode),
                 userAccountDetails, std::move(done));
}

void AuthenticationUtils::SignInWithAppleGameCenterAsync(const GameCenterDetails& details,
                                                         const UserAccountDetails& userAccountDetails, Done done) {
    ShowStatus("[Init Screen] SignInWithAppleGameCenterAsync");
    // The verifier proves the team player id from the platform's signature over salt and stamp.
    const std::string code = nlohmann::json{{"signature", details.signature},
                                            {"publicKeyURL", details.publicKeyURL},
                                            {"salt", details.salt},
                                            {"timestamp", details.timestamp}}
                                 .dump();
    // The team player id travels as the account id, and the signature data travels as JSON text in
    // the argument that carries the auth code for Play Games.
    PlatformFlow("SignInWithAppleGameCenterAsync",
                 OnlineContext::Current().Services().SignInWithPlatform(kGameCenterProvider, details.teamPlayerId, code),
                 userAccountDetails, std::move(done));
}

// Not a pure query: each call also sets the popup through the hook, which receives the negated
// state, so true means show it.
bool AuthenticationUtils::isSignedInWithAccount() {
    const bool signedIn = OnlineContext::Current().Services().IsSignedIn();
    const auto& popup = OnlineContext::Current().hooks.SetLoginNotificationShown;
    if (popup) popup(!signedIn);
    return signedIn;
}

bool AuthenticationUtils::CheckUserAuthenticationStatus() {
    OnlineContext& context = OnlineContext::Current();
    if (context.Services().IsSignedIn()) {
        if (context.hooks.SetLoginNotificationShown) context.hooks.SetLoginNotificationShown(false);
        return true;
    }
    // The login is only started here. The answer is false even if that login later succeeds, so
    // the caller has to ask again.
    if (context.hooks.StartUserLogin) context.hooks.StartUserLogin();
    return false;
}

// A missing value and an unreadable one both give 0, which makes any positive service date count
// as newer.
int64_t AuthenticationUtils::GetLastNotificationReadDate() {
    const std::string text = OnlineContext::Current().DeviceSettings().GetString(kNotificationReadDateKey, "0");
    const auto value = ParseStamp(text);
    if (!value) bm::Log::Warning("[Auth] The stored notice-read date '{0}' is not a number; reading it as 0", text);
    return value.value_or(0);
}

// Overwrites without comparing, so a lower date would be accepted. The rule that the date only
// rises is kept in OnNotificationRead.
void AuthenticationUtils::SaveNotificationReadDate(int64_t date) {
    bm::Settings& settings = OnlineContext::Current().DeviceSettings();
    settings.SetString(kNotificationReadDateKey, std::to_string(date));
    settings.Save();
}

void AuthenticationUtils::OnNotificationRead(const bm::AccountNotice& notice) {
    const auto stamp = ParseStamp(notice.createdAt);
    if (!stamp) {
        bm::Log::Warning("[Auth] Notice {0} has no readable creation stamp '{1}'", notice.id, notice.createdAt);
        return;
    }
    // With 200 stored, reading a notice stamped 150 changes nothing and one stamped 250 stores
    // 250, so notices can be read in any order.
    if (GetLastNotificationReadDate() < *stamp) SaveNotificationReadDate(*stamp);
}

std::string AuthenticationUtils::TrimHashNameStrings(std::string_view name, bool limitChars) {
    // Names of up to four bytes are too short to hold the five-byte tail removed below. The early
    // return also keeps size() - 5 from wrapping around.
    if (name.size() <= 4) return std::string(name);
    // Drops the last five bytes whatever they are: "Player#1234" becomes "Player", and a name of
    // exactly five bytes becomes empty.
    std::string trimmed(name.substr(0, name.size() - 5));
    // The limit applies after the tail is gone. A 20-byte name leaves 15 bytes, which become 14
    // plus the dots, 17 in all.
    if (limitChars && trimmed.size() > 14) trimmed = trimmed.substr(0, 14) + "...";
    return trimmed;
}

// Keeps the tail, unlike TrimHashNameStrings, and only shortens: 14 bytes pass unchanged, and 15
// become the first 14 plus "...".
std::string AuthenticationUtils::TrimHashNameStrings_GameOver(std::string_view name) {
    if (name.size() > 14) return std::string(name.substr(0, 14)) + "...";
    return std::string(name);
}

std::string AuthenticationUtils::RemoveWhiteSpaces(std::string_view input) {
    std::string result;
    for (const char c : input) {
        // Only the space character is removed, so "Ann Lee" becomes "AnnLee" while tabs and line
        // breaks stay.
        if (c != ' ') result += c;
    }
    bm::Log::Info("Removed White Space. Updated UserName : {0}", result);
    return result;
}

}  // namespace game
