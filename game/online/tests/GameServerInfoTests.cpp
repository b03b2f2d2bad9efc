// The game-service resource: its text form, the shipped resource, reading maps and environments,
// and the fixed-server lookups of the dedicated-server settings.
#include "engine/core/Resources.h"
#include "game/online/DedicatedServerSettings.h"
#include "game/online/GameServerInfo_Data.h"
#include "game/online/PlayerInfoItemSettings.h"

#include <gtest/gtest.h>

namespace game {
namespace {

// Checks how JSON documents become typed settings objects and what the lookups on them answer. The
// cases share no state: all but one build their input in memory, and that one loads the resource
// under the source tree's content directory. A reader hands back either a filled object or an
// empty result, so the cases assert on the result before they look inside it and check refusals as
// empty results.
TEST(GameServerInfoTest, TextFormOfANewAsset) {
    GameServerInfo info;
    info.Name = "Brackmoor EU 1";
    EXPECT_EQ(info.ToString(),
              "GameInfo: \n"
              "- Name:     Brackmoor EU 1\n"
              "- GameMode: n/a\n"
              "- Map:      BigCityMap\n"
              "- Environment:      qa\n"
              "- BuildID:  0\n"
              "- MaxUsers: 512\n"
              "- ServerStartupBufferMS: 5000\n");
}

TEST(GameServerInfoTest, ShippedResourceLoads) {
    bm::Resources resources(std::filesystem::path(BM_SOURCE_DIR) / "content");
    std::string whyNot;
    const auto data = GameServerInfo_Data::Load(resources, &whyNot);
    ASSERT_TRUE(data.has_value()) << whyNot;
    EXPECT_EQ(data->Data.Map, Map::BigCityMap);
    EXPECT_EQ(EnvironmentName(data->Data.Environment), "qa");
}

TEST(GameServerInfoTest, ReadsNamesAndNumbersAndRefusesTheRest) {
    auto beach = GameServerInfo::FromJson({{"Map", "BeachMap"}, {"Environment", "production"}});
    ASSERT_TRUE(beach);
    EXPECT_EQ(static_cast<int32_t>(beach->Map), 1);
    EXPECT_EQ(EnvironmentName(beach->Environment), "production");
    // Numbers are taken as well as names: 5 reads as PolyTown and 1 as production. Reordering
    // either enum would therefore change what stored numbers mean.
    auto byIndex = GameServerInfo::FromJson({{"Map", 5}, {"Environment", 1}});
    ASSERT_TRUE(byIndex);
    EXPECT_EQ(byIndex->Map, Map::PolyTown);
    EXPECT_EQ(byIndex->Environment, Environment::production);

    // Each document has a single bad field, so a refusal can only come from that one: an unknown
    // map name, a map number past the list, an unknown environment, text for a number, and 2 to
    // the power 40, which does not fit 32 bits.
    for (const nlohmann::json& bad : {nlohmann::json{{"Map", "Atlantis"}}, nlohmann::json{{"Map", 7}},
                                      nlohmann::json{{"Environment", "staging"}}, nlohmann::json{{"MaxUsers", "many"}},
                                      nlohmann::json{{"MaxUsers", 1LL << 40}}}) {
        std::string whyNot;
        EXPECT_FALSE(GameServerInfo::FromJson(bad, &whyNot)) << bad.dump();
        EXPECT_FALSE(whyNot.empty());
    }
}

TEST(DedicatedServerSettingsTest, LookupsByMapAndLocation) {
    const auto settings = DedicatedServerSettings::FromJson(nlohmann::json::parse(R"({"ServerList": [
        {"IP": "127.0.0.1", "Port": 7979, "map": "BigCityMap", "Location": "Local"},
        {"IP": "10.1.0.2", "Port": 7980, "map": "BeachMap", "Location": "Europe"},
        {"IP": "10.2.0.2", "Port": 7981, "map": "BeachMap", "Location": "Asia"}]})"));
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->GetServerInfoByMap(Map::BeachMap).IP, "10.1.0.2");
    // A map without a server gives a default entry, not an empty optional, so callers must look at
    // the IP or the port to notice the miss.
    const ServerInfo none = settings->GetServerInfoByMap(Map::PolyTown);
    EXPECT_TRUE(none.IP.empty());
    EXPECT_EQ(none.Port, 0);
    EXPECT_EQ(settings->GetUIChoices(false), (std::vector<std::string>{"Europe", "Asia"}));
    EXPECT_EQ(settings->GetUIChoices(true), (std::vector<std::string>{"Local", "Europe", "Asia"}));
    EXPECT_EQ(settings->GetIPByName("Asia"), std::optional<std::string>("10.2.0.2"));
    EXPECT_FALSE(settings->GetIPByName("America"));
    // Ports end at 65535. Cut down to 16 bits, 70000 would silently become 4464, so the whole
    // document is refused instead.
    EXPECT_FALSE(DedicatedServerSettings::FromJson(nlohmann::json::parse(R"({"ServerList": [{"Port": 70000}]})")));
}

TEST(PlayerInfoItemSettingsTest, FindsTheFirstQueueOfAMap) {
    // The second entry names the same map by its number, 1, so both entries match BeachMap and
    // list order decides.
    const auto s = PlayerInfoItemSettings::FromJson(nlohmann::json::parse(
        R"({"GameMode": "LocalHost", "serverDetailList": [{"mapName": "BeachMap", "queueName": "beach"},
            {"mapName": 1, "queueName": "beach-2"}]})"));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->GameMode, GameMode::LocalHost);
    ASSERT_NE(s->FindServerDetails(Map::BeachMap), nullptr);
    EXPECT_EQ(s->FindServerDetails(Map::BeachMap)->queueName, "beach");
    EXPECT_EQ(s->FindServerDetails(Map::PolyTown), nullptr);
    EXPECT_FALSE(PlayerInfoItemSettings::FromJson(nlohmann::json::parse(R"({"GameMode": "Solo"})")));
}

}  // namespace
}  // namespace game
