// Cloud-save records: own records only, missing keys absent, shapes, defaults, write locks.
#include "BackendFixture.h"

namespace bm::services::testing {
namespace {

class CloudSaveTest : public BackendFixture {
protected:
    // The base must run first, as it fills the settings that StartBackend uses. The backend is
    // already running when a test body begins, so changing settings_ there has no effect without a
    // restart.
    void SetUp() override {
        BackendFixture::SetUp();
        StartBackend();
        alice_ = SignInPlayer("install-aaaaaaaaaaaaaaaa");
        bob_ = SignInPlayer("install-bbbbbbbbbbbbbbbb");
    }

    // Items is a JSON array, hence the deep braces in the calls: a list of name and value pairs
    // becomes an object, and the braces around it make an array of one such object.
    Answer Save(const Player& p, Json items) { return Call("POST", "/v1/cloudsave/items", {{"items", items}}, p.token); }
    // The keys are one comma-separated list, put into the query as it stands. The result maps each
    // found key to its record, with the payload under "value".
    Json Load(const Player& p, const std::string& keys) {
        return Call("GET", "/v1/cloudsave/items?keys=" + keys, nullptr, p.token).body["results"];
    }

    Player alice_, bob_;
};

TEST_F(CloudSaveTest, SavesLoadsAndLeavesMissingKeysAbsent) {
    const Json characters = {{"unlockedCharacters", {0, 3}}, {"currentSelected", 3}};
    ASSERT_EQ(Save(alice_, {{{"key", "UserCharacterData"}, {"value", characters}}, {{"key", "playerName"}, {"value", "Alice"}}}).status, 200);
    // MyStats was never saved. It is asked for together with two existing keys to show that a
    // missing one is left out, not returned as null and not an error for the whole load.
    const Json loaded = Load(alice_, "UserCharacterData,playerName,MyStats");
    EXPECT_EQ(loaded["UserCharacterData"]["value"], characters);
    EXPECT_EQ(loaded["playerName"]["value"], "Alice");
    EXPECT_FALSE(loaded.contains("MyStats"));
    // Last write wins without a lock.
    ASSERT_EQ(Save(alice_, {{{"key", "playerName"}, {"value", "Alice2"}}}).status, 200);
    EXPECT_EQ(Load(alice_, "playerName")["playerName"]["value"], "Alice2");
}

TEST_F(CloudSaveTest, OnePlayerNeverSeesAnothersRecords) {
    ASSERT_EQ(Save(alice_, {{{"key", "UserSkillData"}, {"value", {{"currentLevel", 4}}}}, {{"key", "playerName"}, {"value", "Alice"}}}).status, 200);
    EXPECT_TRUE(Load(bob_, "UserSkillData,playerName").empty());
    // Bob's save goes to Bob's records whatever he names.
    ASSERT_EQ(Save(bob_, {{{"key", "UserSkillData"}, {"value", {{"currentLevel", 9}}}}}).status, 200);
    // Both players wrote the same key, Alice 4 and Bob 9. Alice still reads 4, so the record is
    // chosen by the token's player as well as by the key.
    EXPECT_EQ(Load(alice_, "UserSkillData")["UserSkillData"]["value"]["currentLevel"], 4);
    // Public read: the name only.
    const Answer name = Call("GET", "/v1/cloudsave/public/" + alice_.id + "?keys=playerName", nullptr, bob_.token);
    EXPECT_EQ(name.body["results"]["playerName"]["value"], "Alice");
    // A private key is refused outright with 403, not silently left out as a missing key would be.
    EXPECT_EQ(Call("GET", "/v1/cloudsave/public/" + alice_.id + "?keys=UserSkillData", nullptr, bob_.token).status, 403);
}

// The lock changes with each write. The first save creates the record and returns a lock;
// repeating it gives 409 because the record now exists. Saving with the returned lock succeeds and
// replaces it, so using that same lock once more gives 409 again.
TEST_F(CloudSaveTest, ConditionalWritesRefuseAStaleLockAndSaveNothing) {
    const Answer first = Save(alice_, {{{"key", "MyStats"}, {"value", {{"myStatsRecords", Json::array()}}}, {"writeLock", ""}}});
    ASSERT_EQ(first.status, 200) << first.body.dump();
    const std::string lock = first.body["results"]["MyStats"]["writeLock"];
    EXPECT_EQ(Save(alice_, {{{"key", "MyStats"}, {"value", {{"myStatsRecords", Json::array()}}}, {"writeLock", ""}}}).status, 409)
        << "create-only write of an existing record";
    const Json oneMatch = {{"myStatsRecords", {{{"kills", 3.0}, {"time", "00:01:10"}}}}};
    const Answer second = Save(alice_, {{{"key", "MyStats"}, {"value", oneMatch}, {"writeLock", lock}}});
    ASSERT_EQ(second.status, 200);
    // The old lock is stale now; the whole save is refused, including its other item.
    const Answer stale = Save(alice_, {{{"key", "playerName"}, {"value", "X"}},
                                       {{"key", "MyStats"}, {"value", {{"myStatsRecords", Json::array()}}}, {"writeLock", lock}}});
    EXPECT_EQ(stale.status, 409);
    EXPECT_EQ(stale.body["error"], "conflict");
    // The answer names the item whose lock failed, so a caller that sent several knows which one
    // to reload.
    EXPECT_EQ(stale.body["key"], "MyStats");
    const Json loaded = Load(alice_, "MyStats,playerName");
    EXPECT_EQ(loaded["MyStats"]["value"], oneMatch);
    // playerName came before the stale item in the list, so a service that stored items one by one
    // would have kept it. Its absence shows that the save is all or nothing.
    EXPECT_FALSE(loaded.contains("playerName"));
}

TEST_F(CloudSaveTest, RefusesUnknownKeysAndWrongShapes) {
    // The first row has an unknown key; the others have known keys with a value of the wrong type,
    // at the top level or nested inside. Each row is sent in a save of its own, so a 400 can't
    // come from a neighbouring row.
    const Json bad[] = {
        {{"key", "Inventory"}, {"value", Json::object()}},
        {{"key", "playerName"}, {"value", 12}},
        {{"key", "UserSkillData"}, {"value", {{"currentLevel", "one"}}}},
        {{"key", "UserSkillData"}, {"value", {{"currentLevelMissionStatusRef", {{"Kills", 1}}}}}},
        {{"key", "UserSettingsData"}, {"value", {{"player_Sounds", "loud"}}}},
        {{"key", "UserInputData"}, {"value", {{"jump", {{"position", {{"x", "left"}}}}}}}},
        {{"key", "UserCharacterData"}, {"value", {{"unlockedCharacters", {"a"}}}}},
        {{"key", "MyStats"}, {"value", {{"myStatsRecords", {{{"kills", "many"}}}}}}},
        {{"key", "DataUpdateStatus"}, {"value", {{"KeysToReset", {1}}}}},
        {{"key", "UserAccountData"}, {"value", Json::array()}},
    };
    for (const Json& item : bad) EXPECT_EQ(Save(alice_, {item}).status, 400) << item.dump();
    // Missing members and null records are accepted, as readers keep their start values.
    EXPECT_EQ(Save(alice_, {{{"key", "UserInputData"}, {"value", {{"jump", nullptr}}}}}).status, 200);
    // The same key was refused above with an array as its value, so null is accepted as a case of
    // its own and not because this record goes unchecked.
    EXPECT_EQ(Save(alice_, {{{"key", "UserAccountData"}, {"value", nullptr}}}).status, 200);
}

TEST_F(CloudSaveTest, ServesTheDefaultRecords) {
    // Here the records sit directly under their keys, without the "results" and "value" levels of
    // a load.
    const Json d = Call("GET", "/v1/cloudsave/defaults", nullptr, alice_.token).body;
    EXPECT_EQ(d["UserSkillData"]["currentLevel"], 1);
    // Pins the number of entries, so adding or removing one in the defaults means changing this
    // count too.
    EXPECT_EQ(d["UserSkillData"]["currentLevelMissionStatusRef"].size(), 26u);
    EXPECT_EQ(d["UserSkillData"]["totalTimeInGame"], "");
    // Compares the whole record, so an extra member would fail here, while the checks around it
    // look at single members.
    EXPECT_EQ(d["UserCharacterData"], Json({{"unlockedCharacters", {0}}, {"currentSelected", 0}}));
    EXPECT_EQ(d["MyStats"]["myStatsRecords"], Json::array());
    const Json s = d["UserSettingsData"];
    EXPECT_EQ(s["cameraLook_Sensitivity"], 15.0);
    EXPECT_EQ(s["controllerAim_Sensitivity"], 7.5);
    // The comparison is exact. 15, 7.5 and 0.5 have exact binary forms but 0.9 has not, so a
    // default held as a float and widened to about 0.89999998 would fail.
    EXPECT_EQ(s["controllerLookAccelerationThreshold"], 0.9);
    EXPECT_EQ(s["player_Sounds"], 0.5);
}

}  // namespace
}  // namespace bm::services::testing
