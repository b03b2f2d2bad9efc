// The generic input command systems, parameterised by the game's input component T, its wire
// codec and its event helper:
//  - CommandSendSystem (clients): stores the command target's input for the predicted tick with
//    the event counts added in, and sends the last few ticks on the unsequenced channel;
//  - CommandReceiveSystem (servers, each tick): stores arriving commands in the command target's
//    buffer by tick, then hands every entity with commands the input of the tick being simulated,
//    events turned back into presses in that tick;
//  - CommandCompareSystem: adds to the unique-input-tick map every tick whose input differs from
//    the tick before it.
// One input command type per world: the command packet does not name its type.
#pragma once

#include "engine/ecs/SystemBase.h"
#include "engine/net/CommandStream.h"
#include "engine/net/InputBufferComponent.h"
#include "engine/net/NetworkStreamDriver.h"
#include "engine/net/NetworkSystemGroups.h"
#include "engine/net/NetworkTime.h"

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

template <typename T, typename Codec, typename Events>
    requires CommandCodec<Codec, T> && InputEventHelper<Events, T>
class CommandReceiveSystem : public SystemBase {
public:
    static void Declare(SystemDeclaration& d) { d.InGroup<CommandReceiveSystemGroup>().RunsIn(WorldFlags::Server); }

    void OnCreate() override {
        RequireForUpdate<NetworkStreamDriver>();
        targets_ = GetWorld().template Query<T, InputBufferData<T>>();
    }

    void OnUpdate() override {
        World& world = GetWorld();
        NetworkStream& stream = *world.GetSingleton<NetworkStreamDriver>().Stream;
        const NetworkTick tick = world.GetSingleton<NetworkTime>().ServerTick;
        if (!tick.IsValid()) return;
        stream.ForEachConnected([&](NetworkStream::Connection& c) { Store(world, stream, c, tick); });

        for (const Entity e : targets_.ToEntityArray()) {
            auto ring = InputRing<T>(world.template GetBuffer<InputBufferData<T>>(e));
            T input{};
            // Entities whose buffer nobody fills (bots driven through the component) keep theirs.
            if (GetInputForTick<Events, T>(std::span<const InputBufferData<T>>(ring), tick, input))
                world.template SetComponent<T>(e, input);
        }
    }

private:
    static void Store(World& world, NetworkStream& stream, NetworkStream::Connection& c, NetworkTick tick) {
        if (c.commandPackets.empty()) return;
        const Entity target = world.Exists(c.entity) ? world.template GetComponent<CommandTarget>(c.entity).targetEntity
                                                     : Entity::Null;
        const bool hasTarget = !target.IsNull() && world.Exists(target) &&
                               world.template HasBuffer<InputBufferData<T>>(target);
        for (const auto& packet : c.commandPackets) {
            CommandStreamHeader header;
            std::array<TickedCommand<T>, CommandStreamHeader::MaxCommands> commands;
            const int count = ReadCommandStream<T, Codec>(packet, header, commands);
            if (count == 0) {
                stream.OnMalformed(c, "command");
                continue;
            }
            if (!c.newestCommandTick.IsValid() || header.newestTick.IsNewerThan(c.newestCommandTick)) {
                c.newestCommandTick = header.newestTick;
                const int32_t early = header.newestTick.TicksSince(tick);
                c.commandAge = static_cast<int16_t>(std::clamp(early * 256, -32768, 32767));
            }
            if (!hasTarget) continue;
            if (world.template HasComponent<CommandDataInterpolationDelay>(target))
                world.template SetComponent(target, CommandDataInterpolationDelay{header.interpolationDelay});
            auto ring = InputRing<T>(world.template GetBuffer<InputBufferData<T>>(target));
            for (int i = 0; i < count; ++i) {
                // Ticks already simulated are of no use, and storing one late would hide its
                // presses from the next tick's count.
                const int32_t ahead = commands[i].tick.TicksSince(tick);
                if (ahead < 0 || ahead > static_cast<int32_t>(InputBufferCapacity)) continue;
                AddCommandData<T>(ring, commands[i].tick, commands[i].input);
            }
        }
        c.commandPackets.clear();
    }

    EntityQuery targets_;
};

// Default comparison: the input type's operator== (floats by ==, so NaN always differs).
struct InputEquality {
    template <typename T>
    static bool Equal(const T& a, const T& b) {
        return a == b;
    }
};

template <typename T, typename Compare = InputEquality>
class CommandCompareSystem : public SystemBase {
public:
    static void Declare(SystemDeclaration& d) { d.InGroup<CommandCompareSystemGroup>().RunsIn(kNetWorlds); }

    void OnCreate() override {
        buffers_ = GetWorld().template Query<InputBufferData<T>>();
        RequireForUpdate(buffers_);
        RequireForUpdate<UniqueInputTickMap>();
    }

    void OnUpdate() override {
        World& world = GetWorld();
        UniqueInputTicks* map = world.GetSingleton<UniqueInputTickMap>().Value;
        if (map == nullptr) return;
        for (const Entity e : buffers_.ToEntityArray()) AddUniqueTicks(world.template GetBuffer<InputBufferData<T>>(e).AsSpan(), *map);
    }

    // Slots in order until the first invalid one; a tick is unique unless the slot before it
    // (circularly) holds the tick before or an older one with exactly the same input.
    static void AddUniqueTicks(std::span<const InputBufferData<T>> slots, UniqueInputTicks& map) {
        const size_t n = slots.size();
        for (size_t i = 0; i < n; ++i) {
            const auto& current = slots[i];
            if (!current.Tick.IsValid()) break;
            const auto& previous = slots[(i + n - 1) % n];
            const bool unique = !previous.Tick.IsValid() || previous.Tick.IsNewerThan(current.Tick - 1) ||
                                !Compare::Equal(previous.InternalInput, current.InternalInput);
            if (unique) map.Add(current.Tick);
        }
    }

private:
    EntityQuery buffers_;
};

}  // namespace bm
