// Server-side script calls: the day-night cycle start and the server game configuration.
#include "game/online/CloudCodeUtils.h"

#include "engine/core/Log.h"
#include "engine/services/ServicesClient.h"
#include "game/online/GameServerInfo_Data.h"

#include <limits>

namespace game {

namespace {

bm::ServicesClient* servicesOverride = nullptr;

bm::ServicesClient& Services() { return servicesOverride ? *servicesOverride : bm::ServicesClient::Default(); }

// Script answers are outside input: numbers are taken only when they are numbers in range.
std::optional<int> IntMember(const nlohmann::json& json, const char* name) {
    if (!json.contains(name) || !json[name].is_number_integer()) return std::nullopt;
    const int64_t value = json[name].get<int64_t>();
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(value);
}

std::optional<float> FloatMember(const nlohmann::json& json, const char* name) {
    if (!json.contains(name) || !json[name].is_number()) return std::nullopt;
    return json[name].get<float>();
}

}  // namespace

void CloudCodeUtils::SetServices(bm::ServicesClient* services) { servicesOverride = services; }

void CloudCodeUtils::GetDayNightCycleInfo(std::function<void(std::optional<CloudCodeResponse_DayNightCycleInfo>)> done) {
    bm::ServicesClient& services = Services();
    if (!services.IsSignedIn()) {
        bm::Log::Warning("[CloudCode] Not signed in: the day-night cycle information is not fetched");
        done(std::nullopt);
        return;
    }
    services.CallScript("DayNightCycleManagement", {{"action", "get"}})
        .Then([done](bm::ServiceResult<nlohmann::json>& result) {
            if (!result.Ok()) {
                bm::Log::Error("Failed to get Day Night Cycle Info: {0}", result.Error());
                done(std::nullopt);
                return;
            }
            const nlohmann::json& json = result.Value();
            const auto start = json.is_object() ? FloatMember(json, "startTime") : std::nullopt;
            const auto minute = json.is_object() ? FloatMember(json, "minuteDuration") : std::nullopt;
            if (!start || !minute || !(*minute > 0.0f)) {
                done(std::nullopt);
                return;
            }
            done(CloudCodeResponse_DayNightCycleInfo{*start, *minute});
        });
}

void CloudCodeUtils::GetServerGameConfig(std::function<void(std::optional<CloudCodeResponse_ServerGameConfig>)> done) {
    bm::ServicesClient& services = Services();
    if (!services.IsSignedIn()) {
        bm::Log::Warning("[CloudCode] Not signed in: the server game configuration is not fetched");
        done(std::nullopt);
        return;
    }
    const auto resource = GameServerInfo_Data::Load();
    const int map = resource ? static_cast<int>(resource->Data.Map) : 0;
    services.CallScript("NewServerGameConfig", {{"action", "get"}, {"serverIDValue", map}})
        .Then([done](bm::ServiceResult<nlohmann::json>& result) {
            if (!result.Ok()) {
                bm::Log::Error("Failed to get Server Game Config: {0}", result.Error());
                done(std::nullopt);
                return;
            }
            const nlohmann::json& json = result.Value();
            if (!json.is_object()) {
                done(std::nullopt);
                return;
            }
            CloudCodeResponse_ServerGameConfig config;
            config.delayBetweenPlayers = IntMember(json, "delayBetweenPlayers").value_or(0);
            config.maxPlayerAllowed = IntMember(json, "maxPlayerAllowed").value_or(0);
            config.maxBotCount = IntMember(json, "maxBotCount").value_or(0);
            if (json.contains("botConfig") && json["botConfig"].is_array()) {
                for (const auto& bot : json["botConfig"]) {
                    if (!bot.is_object()) continue;
                    BotConfig entry;
                    if (bot.contains("botName") && bot["botName"].is_string()) entry.botName = bot["botName"].get<std::string>();
                    if (bot.contains("botID") && bot["botID"].is_string()) entry.botID = bot["botID"].get<std::string>();
                    config.botConfig.push_back(std::move(entry));
                }
            }
            done(std::move(config));
        });
}

}  // namespace game
