// Sign-in to the online services (guest and platform accounts), the signed-in check every cloud
// call makes, the date of the last account notice the player has read, and player-name helpers.
#pragma once

#include "engine/services/ServicesTypes.h"
#include "game/online/CloudSaveDataUtils.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace game {

class AuthenticationUtils {
public:
    static constexpr const char* kNotificationReadDateKey = "notificationReadDate";
    static constexpr const char* kGooglePlayProvider = "google-play-games";
    static constexpr const char* kGameCenterProvider = "apple-game-center";

    struct GameCenterDetails {
        std::string signature;
        std::string teamPlayerId;
        std::string publicKeyURL;
        std::string salt;
        uint64_t timestamp = 0;
        GameCenterDetails() = default;
        GameCenterDetails(std::string sig, std::string teamId, std::string keyUrl, std::string saltValue, uint64_t stamp)
            : signature(std::move(sig)), teamPlayerId(std::move(teamId)), publicKeyURL(std::move(keyUrl)),
              salt(std::move(saltValue)), timestamp(stamp) {}
    };
    using UserAccountDetails = CloudSaveDataUtils::UserAccountDetails;
    // Runs on the main thread when the flow is over, whether or not the sign-in succeeded.
    using Done = std::function<void()>;

    static void SignInGuestAsync(Done done);
    // `accountId` is the platform account the server-side auth code proves.
    static void SignInWithAndroidPlayGamesAsync(const std::string& accountId, const std::string& authCode,
                                                const UserAccountDetails& userAccountDetails, Done done);
    static void SignInWithAppleGameCenterAsync(const GameCenterDetails& gameCenterDetails,
                                               const UserAccountDetails& userAccountDetails, Done done);

    // Shows the login-required popup while signed out and hides it once signed in.
    static bool isSignedInWithAccount();
    // Signed out: starts the start screen's login (when there is one) and answers false.
    static bool CheckUserAuthenticationStatus();

    static int64_t GetLastNotificationReadDate();
    static void SaveNotificationReadDate(int64_t date);
    // Raises the stored read date to the notice's creation stamp; it never goes down.
    static void OnNotificationRead(const bm::AccountNotice& notice);

    static std::string TrimHashNameStrings(std::string_view name, bool limitChars);
    static std::string TrimHashNameStrings_GameOver(std::string_view name);
    static std::string RemoveWhiteSpaces(std::string_view input);
};

}  // namespace game
