// Feeds arbitrary bytes to the server's RPC path as it runs for a received packet: the frame walk,
// then each frame through the game's own RPC collection (the eight RPCs in their wire order, with
// their real payload codecs) into a command buffer, played back into a world.
#include "engine/ecs/World.h"
#include "engine/net/RpcCollection.h"
#include "engine/net/RpcFrame.h"
#include "game/wire/RpcSerializers.h"
#include "engine/net/RpcFrameReader.h"

#include <cstddef>
#include <cstdint>

namespace {

struct Setup {
    bm::RpcCollection rpcs;
    bm::World world{"FuzzServer", bm::WorldFlags::Server};
    bm::Entity source;

    Setup() {
        rpcs.Register<game::ClientGameSystem_JoinRequest, game::ClientGameSystem_JoinRequestSerializer>();
        rpcs.Register<game::ClientGameSystem_PlayerRoleChangeRequest, game::ClientGameSystem_PlayerRoleChangeRequestSerializer>();
        rpcs.Register<game::ClientGameSystem_SpectateCameraChangeRequest,
                      game::ClientGameSystem_SpectateCameraChangeRequestSerializer>();
        rpcs.Register<game::ClientGameSystem_RespawnRequest, game::ClientGameSystem_RespawnRequestSerializer>();
        rpcs.Register<game::ServerGameSystem_JoinRequestAccepted, game::ServerGameSystem_JoinRequestAcceptedSerializer>();
        rpcs.Register<game::ServerGameSystem_PlayerQueueIndexUpdate, game::ServerGameSystem_PlayerQueueIndexUpdateSerializer>();
        rpcs.Register<game::PlayerWeaponChangeRequest, game::PlayerWeaponChangeRequestSerializer>();
        rpcs.Register<game::WeaponSwapConfirmation, game::WeaponSwapConfirmationSerializer>();
        source = world.CreateEntity();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    bm::EntityCommandBuffer commands;
    bm::RpcFrameReader reader(std::span<const uint8_t>(data, size));
    bm::RpcFrame frame;
    while (reader.Next(frame)) {
        const bm::RpcCollection::Entry* entry = setup.rpcs.Get(frame.rpcIndex);
        if (entry == nullptr) continue;
        bm::DataStreamReader payload(frame.payload);
        entry->execute(payload, commands, setup.source);
    }
    commands.Playback(setup.world);
    // Received RPCs live for one update: the next input starts from an empty world.
    setup.world.DestroyEntities(setup.world.Query<const bm::ReceiveRpcCommandRequest>().ToEntityArray());
    return 0;
}
