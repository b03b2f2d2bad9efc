// The server-side scripts that the server start and the day-night clock call, with their answers.
// Every call resumes on the main thread; a failure is logged and gives no answer.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace bm {
class ServicesClient;
}

namespace game {

class CloudCodeUtils {
public:
    struct CloudCodeResponse_DayNightCycleInfo {
        float startTime = 0.0f;
        float minuteDuration = 0.0f;
    };
    struct BotConfig {
        std::string botName;
        std::string botID;
    };
    struct CloudCodeResponse_ServerGameConfig {
        int delayBetweenPlayers = 0;
        int maxPlayerAllowed = 0;
        int maxBotCount = 0;
        std::vector<BotConfig> botConfig;
    };

    // The services the calls go through; the process-wide client unless set (tests).
    static void SetServices(bm::ServicesClient* services);

    static void GetDayNightCycleInfo(std::function<void(std::optional<CloudCodeResponse_DayNightCycleInfo>)> done);
    static void GetServerGameConfig(std::function<void(std::optional<CloudCodeResponse_ServerGameConfig>)> done);
};

}  // namespace game
