// A rocket duel over real loopback connections in one process, the shooter behind a link of
// 100 ms round trip: each shot is one rocket on every client (the shooter's predicted rocket is
// taken over by the server's, never doubled), and the hit is one death with one credit.
#include "game/match/tests/WeaponLoopbackFixture.h"
#include "game/weapons/PrefabProjectile.h"
#include "game/weapons/PrefabWeapon.h"
#include "game/weapons/Rocket.h"

#include <map>
#include <set>

namespace game::testing {
namespace {

constexpr int32_t kRocketLauncher = 5;

class RocketDuel : public WeaponLoopbackFixture {
protected:
    // Frames at about the tick rate, so that the link's delay is a few ticks long as in play.
    RocketDuel() { pause_ = std::chrono::milliseconds(16); }
    void Frame() override {
        WeaponLoopbackFixture::Frame();
        for (auto& [world, seen] : rocketsSeen_) Observe(*world);
    }
    bm::World& WatchedClient(const char* name, const bm::Endpoint& endpoint) {
        bm::World& client = Client(name, endpoint);
        rocketsSeen_[&client];
        return client;
    }

    // Every rocket entity a client has held, and the most it held at once.
    struct Seen {
        std::set<bm::Entity> rockets;
        int mostAtOnce = 0;
    };
    void Observe(bm::World& client) {
        Seen& seen = rocketsSeen_[&client];
        int now = 0;
        client.Query<const Rocket, const PrefabProjectile>().ForEach([&](bm::Entity e, const Rocket&, const PrefabProjectile&) {
            seen.rockets.insert(e);
            ++now;
        });
        seen.mostAtOnce = std::max(seen.mostAtOnce, now);
    }

    std::map<bm::World*, Seen> rocketsSeen_;
};

TEST_F(RocketDuel, OneRocketPerShotOnEveryClientOneDeathOneCredit) {
    bm::World& server = HostServer();
    // 50 ms each way between Ann and the server.
    bm::NetworkConditionsProxy link(EndpointOf(server), bm::NetworkConditions{50, 0, 0.0f, 1});
    ASSERT_TRUE(link.Start());
    bm::World& ann = WatchedClient("Ann", link.LocalEndpoint());
    bm::World& bob = WatchedClient("Bob", EndpointOf(server));
    ASSERT_TRUE(RunUntil([&] {
        return ReadyToFight(server, CharacterOf(server, "Ann")) && ReadyToFight(server, CharacterOf(server, "Bob")) &&
               !OwnCharacter(ann).IsNull() && !OwnCharacter(bob).IsNull();
    }));
    const bm::Entity annOnServer = CharacterOf(server, "Ann");
    const bm::Entity bobOnServer = CharacterOf(server, "Bob");

    // Ann takes the rocket launcher, as her menu would ask for it.
    const bm::Entity annOnClient = OwnCharacter(ann);
    ann.AddComponent(ann.CreateEntity(), HandleWeaponSwapRequest{kRocketLauncher});
    ASSERT_TRUE(RunUntil([&] {
        const ActiveWeapon onClient = ann.GetComponent<ActiveWeapon>(annOnClient);
        const ActiveWeapon onServer = server.GetComponent<ActiveWeapon>(annOnServer);
        return onClient.WeaponIndex == uint32_t(kRocketLauncher) && onClient.PreviousEntity == onClient.Entity &&
               onServer.WeaponIndex == uint32_t(kRocketLauncher) && onServer.PreviousEntity == onServer.Entity &&
               server.Exists(onServer.Entity) && server.HasComponent<PrefabWeapon>(onServer.Entity);
    }));
    FaceOff(server, annOnServer, bobOnServer);
    for (int frame = 0; frame < 60; ++frame) Frame();
    ASSERT_FLOAT_EQ(server.GetComponent<Health>(bobOnServer).CurrentHealth, 100.0f);

    const bm::Entity launcher = server.GetComponent<ActiveWeapon>(annOnServer).Entity;
    ASSERT_TRUE(RunUntil([&] {
        HoldTrigger(ann, true);
        return server.GetComponent<BaseWeapon>(launcher).TotalShotsCount >= 1;
    }, 120));
    HoldTrigger(ann, false);
    ASSERT_TRUE(RunUntil([&] { return CharacterOf(server, "Bob").IsNull(); }, 300));
    // Let the rocket's despawn reach both clients.
    for (int frame = 0; frame < 200; ++frame) Frame();

    const uint32_t shots = server.GetComponent<BaseWeapon>(launcher).TotalShotsCount;
    EXPECT_EQ(shots, 1u);  // a magazine of one
    for (bm::World* client : {&ann, &bob}) {
        SCOPED_TRACE(client->Name());
        EXPECT_EQ(rocketsSeen_[client].rockets.size(), size_t(shots));
        EXPECT_EQ(rocketsSeen_[client].mostAtOnce, 1);
    }
    const PlayerScore annScore = server.GetComponent<PlayerScore>(annOnServer);
    EXPECT_EQ(annScore.Kills, 1);
    EXPECT_EQ(annScore.GrenadeKills, 1);
    EXPECT_EQ(annScore.KilledPlayer.View(), "Bob");
    if (server.Exists(bobOnServer)) {
        EXPECT_EQ(server.GetComponent<PlayerScore>(bobOnServer).KilledBy.View(), "Ann");
        EXPECT_TRUE(server.GetComponent<Health>(bobOnServer).PlayerDataSent);
    }
    link.Stop();
}

}  // namespace
}  // namespace game::testing
