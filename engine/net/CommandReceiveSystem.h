// The server's input command system (each tick): stores arriving commands in the command
// target's buffer by tick, then hands every entity with commands the input of the tick being
// simulated, events turned back into presses in that tick. One input command type per world.
#pragma once

#include "engine/ecs/BufferLookup.h"
#include "engine/ecs/ComponentLookup.h"
#include "engine/ecs/Jobs.h"
#include "engine/ecs/SystemBase.h"
#include "engine/net/CommandReceiveStore.h"
#include "engine/net/CommandReceiveSystemGroup.h"
#include "engine/net/CommandStream.h"
#include "engine/net/InputBufferComponent.h"
#include "engine/net/NetworkStreamConnection.h"
#include "engine/net/NetworkStreamDriver.h"
#include "engine/net/NetworkTime.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <vector>

namespace bm {

template <typename T, typename Codec, typename Events>
    requires CommandCodec<Codec, T> && InputEventHelper<Events, T>
class CommandReceiveSystem : public SystemBase {
public:
    static void Declare(SystemDeclaration& d) { d.InGroup<CommandReceiveSystemGroup>().RunsIn(WorldFlags::Server); }

    void OnCreate() override {
        RequireForUpdate<NetworkStreamDriver>();
        targets_ = GetWorld().template Query<T, InputBufferData<T>>();
        connectionTargets_ = GetWorld().template Query<const NetworkStreamConnection, const CommandTarget>();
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
        StoreArrivals(world, stream, tick);

        ApplyInputsForTick<Events, T>(targets_, tick, hints_, sanitize);
    }

protected:
    // A peer's input is untrusted: a game makes it fit to simulate here (true when it changed it).
    // Every received command goes through it once, before it is stored, and every target's input
    // component after the tick's command was handed to it. Called from worker threads.
    virtual bool SanitizeReceived(T&) const { return false; }

private:
    // One connection's packets of this update.
    struct Arrival {
        NetworkStream::Connection* connection = nullptr;
        Entity target;
        std::span<InputBufferData<T>> ring;  // empty when the commands have nowhere to go
        bool hasDelay = false;
        // Stored on this thread, as they come: the target's ring is not grown yet, or another
        // connection fills the same target.
        bool serial = false;
        int malformed = 0;
        bool delaySeen = false;
        uint16_t delay = 0;
    };

    // Each connection's packets are decoded once and stored in its own target's ring, connections
    // side by side as jobs: the targets are read from the connection entities' chunks here, then
    // (those that share none) find their ring, decode, store and set their target's delay. What
    // reaches the stream (malformed counts) and the connections that share a target or whose ring
    // is not grown yet are done afterwards on this thread, in connection order.
    void StoreArrivals(World& world, NetworkStream& stream, NetworkTick tick) {
        arrivals_.clear();
        stream.ForEachConnected([&](NetworkStream::Connection& c) {
            if (c.commandPackets.empty()) return;
            Arrival a;
            a.connection = &c;
            arrivals_.push_back(a);
        });
        if (arrivals_.empty()) return;
        const BufferLookup<InputBufferData<T>> buffers(world, false);
        const ComponentLookup<CommandDataInterpolationDelay> delays(world, false);
        const int count = static_cast<int>(arrivals_.size());
        const auto inParallel = [count](auto&& work) {
            if (count < kParallelArrivals) {
                work(0, count);
            } else {
                Jobs::ScheduleParallelFor(count, kArrivalsPerJob, work).Complete();
            }
        };
        ReadTargets(world);
        MarkSharedTargets();

        inParallel([&](int begin, int end) {
            for (int i = begin; i < end; ++i) {
                Arrival& a = arrivals_[static_cast<size_t>(i)];
                if (a.serial) continue;
                DynamicBuffer<InputBufferData<T>> buffer;
                if (!a.target.IsNull() && buffers.TryGetBuffer(a.target, buffer)) {
                    // Growing the ring is a change the world's other readers could see mid-job.
                    a.serial = buffer.Length() != static_cast<int>(InputBufferCapacity);
                    if (a.serial) continue;
                    a.ring = buffer.AsSpan();
                    a.hasDelay = delays.HasComponent(a.target);
                } else {
                    a.target = Entity::Null;
                }
                Decode(a, tick);
                // No other connection names this target: its delay is this job's to write.
                if (a.delaySeen && a.hasDelay) delays.Set(a.target, CommandDataInterpolationDelay{a.delay});
                if (a.malformed == 0) a.connection->commandPackets.clear();
            }
        });

        for (Arrival& a : arrivals_) {
            NetworkStream::Connection& c = *a.connection;
            if (a.serial) {
                Store(world, stream, c, tick);
                continue;
            }
            if (a.malformed == 0) continue;
            for (int k = 0; k < a.malformed; ++k) stream.OnMalformed(c, "command");
            c.commandPackets.clear();
        }
    }

    // Every arrival's CommandTarget, read chunk by chunk from the connection entities (by the link
    // each names) rather than looked up entity by entity; a connection its link does not lead back
    // to (perhaps disabled, or its link changed) is looked up.
    void ReadTargets(World& world) {
        ++readStamp_;
        connectionTargets_.ForEachChunk([&](const ChunkView& chunk) {
            const std::span<const Entity> entities = chunk.Entities();
            const std::span<const NetworkStreamConnection> links = chunk.GetComponents<NetworkStreamConnection>();
            const std::span<const CommandTarget> named = chunk.GetComponents<CommandTarget>();
            for (size_t i = 0; i < entities.size(); ++i) {
                const uint64_t low = links[i].Link & 0xffffffffu;
                if (low == 0) continue;
                const auto slot = static_cast<size_t>(low - 1);
                if (slot >= kMaxLinkSlots) continue;
                if (slot >= bySlot_.size()) bySlot_.resize(slot + 1);
                bySlot_[slot] = {readStamp_, entities[i], named[i].targetEntity};
            }
        });
        std::optional<ComponentLookup<CommandTarget>> lookup;
        for (Arrival& a : arrivals_) {
            const NetworkStream::Connection& c = *a.connection;
            const uint64_t low = c.link & 0xffffffffu;
            const size_t slot = low == 0 ? bySlot_.size() : static_cast<size_t>(low - 1);
            if (slot < bySlot_.size() && bySlot_[slot].stamp == readStamp_ && bySlot_[slot].connection == c.entity) {
                a.target = bySlot_[slot].target;
                continue;
            }
            if (!lookup) lookup.emplace(world, true);
            const CommandTarget* const target = lookup->TryGet(c.entity);
            a.target = target != nullptr ? target->targetEntity : Entity::Null;
        }
    }

    // Two connections naming one target must store in connection order: those go one by one.
    // Found through a small open-addressed table of the targets (a connection's target is almost
    // always its own), so that no sort of the arrivals runs on this thread.
    void MarkSharedTargets() {
        size_t slots = 64;
        while (slots < 2 * arrivals_.size()) slots *= 2;
        targetSlots_.assign(slots, kNoArrival);
        const size_t mask = slots - 1;
        for (size_t i = 0; i < arrivals_.size(); ++i) {
            Arrival& a = arrivals_[i];
            if (a.target.IsNull()) continue;
            const uint64_t key = (uint64_t{static_cast<uint32_t>(a.target.Index)} << 32) | static_cast<uint32_t>(a.target.Version);
            for (size_t s = static_cast<size_t>((key * 0x9e3779b97f4a7c15ull) >> 40) & mask;; s = (s + 1) & mask) {
                const uint32_t held = targetSlots_[s];
                if (held == kNoArrival) {
                    targetSlots_[s] = static_cast<uint32_t>(i);
                    break;
                }
                Arrival& other = arrivals_[held];
                if (other.target != a.target) continue;
                other.serial = true;
                a.serial = true;
                break;
            }
        }
    }

    // What Store does for one connection, less the calls that reach the world or the stream.
    void Decode(Arrival& a, NetworkTick tick) const {
        NetworkStream::Connection& c = *a.connection;
        for (const auto& packet : c.commandPackets) {
            CommandStreamHeader header;
            std::array<TickedCommand<T>, CommandStreamHeader::MaxCommands> commands;
            const int count = ReadCommandStream<T, Codec>(packet, header, commands);
            if (count == 0) {
                ++a.malformed;
                continue;
            }
            NoteNewest(c, header, tick);
            if (a.target.IsNull()) continue;
            a.delaySeen = true;
            a.delay = header.interpolationDelay;
            StoreCommands(a.ring, std::span<TickedCommand<T>>(commands.data(), static_cast<size_t>(count)), tick);
        }
    }

    static void NoteNewest(NetworkStream::Connection& c, const CommandStreamHeader& header, NetworkTick tick) {
        if (c.newestCommandTick.IsValid() && !header.newestTick.IsNewerThan(c.newestCommandTick)) return;
        c.newestCommandTick = header.newestTick;
        // The client picks the tick: a distance of up to 2^30 ticks times 256 needs 64 bits.
        const int64_t early = header.newestTick.TicksSince(tick);
        c.commandAge = static_cast<int16_t>(std::clamp<int64_t>(early * 256, -32768, 32767));
    }

    void StoreCommands(std::span<InputBufferData<T>> ring, std::span<TickedCommand<T>> commands, NetworkTick tick) const {
        // Ticks already simulated are of no use, and storing one late would hide its presses from
        // the next tick's count. Sanitised once here rather than on every read: the stored command
        // is all anyone sees.
        StoreReceivedCommands<T>(ring, commands, tick, [this](T& input) { SanitizeReceived(input); });
    }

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
            NoteNewest(c, header, tick);
            if (!hasTarget) continue;
            if (world.template HasComponent<CommandDataInterpolationDelay>(target))
                world.template SetComponent(target, CommandDataInterpolationDelay{header.interpolationDelay});
            auto ring = InputRing<T>(world.template GetBuffer<InputBufferData<T>>(target));
            StoreCommands(ring, std::span<TickedCommand<T>>(commands.data(), static_cast<size_t>(count)), tick);
        }
        c.commandPackets.clear();
    }

    // Below this many connections with packets the jobs would cost more than they save.
    static constexpr int kParallelArrivals = 16;
    static constexpr int kArrivalsPerJob = 8;

    EntityQuery targets_;
    InputSlotHints hints_;
    std::vector<Arrival> arrivals_;
    static constexpr uint32_t kNoArrival = 0xffffffffu;
    // A link's slot is below the transport's peer count; a bound keeps a corrupt link small.
    static constexpr size_t kMaxLinkSlots = size_t{1} << 20;
    struct SlotTarget {
        uint32_t stamp = 0;
        Entity connection;
        Entity target;
    };
    EntityQuery connectionTargets_;
    std::vector<SlotTarget> bySlot_;
    uint32_t readStamp_ = 0;
    std::vector<uint32_t> targetSlots_;
};

}  // namespace bm
