// The server's input command system (each tick): stores arriving commands in the command
// target's buffer by tick, then hands every entity with commands the input of the tick being
// simulated, events turned back into presses in that tick. One input command type per world.
#pragma once

#include "engine/ecs/SystemBase.h"
#include "engine/net/CommandReceiveSystemGroup.h"
#include "engine/net/CommandStream.h"
#include "engine/net/InputBufferComponent.h"
#include "engine/net/NetworkStreamDriver.h"
#include "engine/net/NetworkTime.h"

#include <algorithm>
#include <array>
#include <span>

namespace bm {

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
        const auto sanitize = [this](T& input) { return SanitizeReceived(input); };
        if (!tick.IsValid()) {
            SanitizeInputs<T>(targets_, sanitize);
            return;
        }
        stream.ForEachConnected([&](NetworkStream::Connection& c) { Store(world, stream, c, tick); });

        ApplyInputsForTick<Events, T>(targets_, tick, sanitize);
    }

protected:
    // A peer's input is untrusted: a game makes it fit to simulate here (true when it changed it).
    // Every received command goes through it once, before it is stored, and every target's input
    // component after the tick's command was handed to it. Called from worker threads.
    virtual bool SanitizeReceived(T&) const { return false; }

private:
    void Store(World& world, NetworkStream& stream, NetworkStream::Connection& c, NetworkTick tick) const {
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
                // The client picks the tick: a distance of up to 2^30 ticks times 256 needs 64 bits.
                const int64_t early = header.newestTick.TicksSince(tick);
                c.commandAge = static_cast<int16_t>(std::clamp<int64_t>(early * 256, -32768, 32767));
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
                // Once here rather than on every read: the stored command is all anyone sees.
                SanitizeReceived(commands[i].input);
                AddCommandData<T>(ring, commands[i].tick, commands[i].input);
            }
        }
        c.commandPackets.clear();
    }

    EntityQuery targets_;
};

}  // namespace bm
