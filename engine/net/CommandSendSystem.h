// The client's input command system, parameterised by the game's input component T, its wire
// codec and its event helper: stores the command target's input for the predicted tick with the
// event counts added in, and sends the last few ticks on the unsequenced channel.
#pragma once

#include "engine/ecs/SystemBase.h"
#include "engine/net/CommandSendSystemGroup.h"
#include "engine/net/CommandStream.h"
#include "engine/net/InputBufferComponent.h"
#include "engine/net/NetworkStreamDriver.h"
#include "engine/net/NetworkTime.h"
#include "engine/net/NetworkWorlds.h"

#include <algorithm>
#include <array>

namespace bm {

template <typename T, typename Codec, typename Events>
    requires CommandCodec<Codec, T> && InputEventHelper<Events, T>
class CommandSendSystem : public SystemBase {
public:
    static void Declare(SystemDeclaration& d) { d.InGroup<CommandSendSystemGroup>().RunsIn(kClientWorlds); }

    void OnCreate() override { RequireForUpdate<NetworkStreamDriver>(); }

    void OnUpdate() override {
        World& world = GetWorld();
        NetworkStream& stream = *world.GetSingleton<NetworkStreamDriver>().Stream;
        NetworkStream::Connection* connection = stream.ClientConnection();
        const NetworkTime time = world.GetSingleton<NetworkTime>();
        // Commands are due once per newly predicted tick of an in-game connection.
        if (connection == nullptr || !time.ServerTick.IsValid() || !world.Exists(connection->entity) ||
            !world.template HasComponent<NetworkStreamInGame>(connection->entity))
            return;
        if (lastSent_.IsValid() && !time.ServerTick.IsNewerThan(lastSent_)) return;
        const Entity target = world.template GetComponent<CommandTarget>(connection->entity).targetEntity;
        if (target.IsNull() || !world.Exists(target) || !world.template HasComponent<T>(target) ||
            !world.template HasBuffer<InputBufferData<T>>(target))
            return;

        auto ring = InputRing<T>(world.template GetBuffer<InputBufferData<T>>(target));
        StoreInputForTick<Events, T>(ring, time.ServerTick, world.template GetComponent<T>(target));
        lastSent_ = time.ServerTick;

        // The newest few stored ticks, newest first.
        std::array<TickedCommand<T>, CommandStreamHeader::MaxCommands> history;
        size_t count = 0;
        NetworkTick cursor = time.ServerTick;
        while (count < history.size()) {
            InputBufferData<T> slot;
            if (!GetDataAtTick<T>(ring, cursor, slot)) break;
            history[count++] = {slot.Tick, slot.InternalInput};
            cursor = slot.Tick - 1;
        }
        std::array<uint8_t, NetworkProtocol::MaxUnreliablePayload> buffer;
        DataStreamWriter writer(buffer);
        const int32_t delay = time.InterpolationTick.IsValid() ? time.ServerTick.TicksSince(time.InterpolationTick) : 0;
        const auto delayTicks = static_cast<uint16_t>(std::clamp(delay, 0, 0xffff));
        if (WriteCommandStream<T, Codec>(writer, stream.Clock().lastServerTick, delayTicks,
                                         std::span<const TickedCommand<T>>(history.data(), count)))
            stream.SendUnreliable(*connection, writer.AsSpan());
    }

private:
    NetworkTick lastSent_;
};

}  // namespace bm
