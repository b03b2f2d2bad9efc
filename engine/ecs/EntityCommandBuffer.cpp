// Recording and playback of command buffers: per-thread streams for the parallel writer, a sort by
// key at playback, and remapping of deferred entities wherever the described layouts hold them.
#include "engine/ecs/EntityCommandBuffer.h"

#include "engine/core/Log.h"
#include "engine/ecs/World.h"

#include <oneapi/tbb/enumerable_thread_specific.h>

#include <algorithm>
#include <string>

namespace bm {

// Records entity changes as commands and applies them to a world later. Commands go to main_ or,
// through Local, to a stream owned by the calling thread, with their payload bytes kept beside
// them and found by offset. Playback gathers the commands of all streams, sorts them by key if
// Local was ever used, and runs them through a Player that maps deferred ids to real entities.
// Counting, playback and clearing walk the thread streams without a lock, so recording must have
// ended by then.
struct EntityCommandBuffer::ThreadStreams {
    tbb::enumerable_thread_specific<Stream> Streams;
};

EntityCommandBuffer::EntityCommandBuffer() : threads_(std::make_unique<ThreadStreams>()) {}
// Defined here because destroying the unique_ptr needs the complete ThreadStreams type.
EntityCommandBuffer::~EntityCommandBuffer() = default;

EntityCommandBuffer::Stream& EntityCommandBuffer::Local() {
    // Stays set until Clear; Playback reads it to decide whether to wait for other worlds' jobs
    // and sort by key.
    usedParallel_.store(true, std::memory_order_relaxed);
    return threads_->Streams.local();
}

Entity EntityCommandBuffer::RecordMake(Stream& stream, Kind kind, int sortKey, Entity source) {
    // The shared atomic counter gives each deferred entity its own id even when several threads
    // record at once.
    const int32_t id = nextDeferred_.fetch_add(1, std::memory_order_relaxed);
    // Id 0 becomes index -1 and id 4 becomes -5; the extra one keeps id 0 negative, as IsDeferred
    // requires. Player reverses it with -index - 1.
    const Entity made{-(id + 1), 0};
    stream.Commands.push_back(Command{kind, false, kInvalidType, sortKey, source, made, 0, 0});
    return made;
}

void EntityCommandBuffer::Record(Stream& stream, Kind kind, int sortKey, Entity target, TypeIndex type, const void* data,
                                 size_t size, bool flag) {
    // An offset stays valid when Data reallocates, which a pointer would not. With 12 bytes
    // stored, an 8-byte value gets offset 12 and Data grows to 20.
    const auto offset = uint32_t(stream.Data.size());
    if (size) {
        stream.Data.resize(stream.Data.size() + size);
        std::memcpy(stream.Data.data() + offset, data, size);
    }
    stream.Commands.push_back(Command{kind, flag, type, sortKey, target, Entity::Null, offset, uint32_t(size)});
}

// The caller fills the returned block after the command is recorded, so DataSize stays 0 and
// playback takes the element count from the block. The pointer must not be used after Clear, which
// Playback also calls.
std::vector<uint8_t>* EntityCommandBuffer::RecordBuffer(Stream& stream, int sortKey, Entity target, TypeIndex type) {
    stream.Buffers.emplace_back();
    const auto index = uint32_t(stream.Buffers.size() - 1);
    // DataOffset names the element block in Buffers for this kind.
    stream.Commands.push_back(Command{Kind::SetBuffer, false, type, sortKey, target, Entity::Null, index, 0});
    return &stream.Buffers.back();
}

void EntityCommandBuffer::DestroyEntities(const EntityQuery& query) {
    // The query is evaluated now, while recording; entities that start to match before playback
    // are not destroyed.
    for (const Entity e : query.ToEntityArray()) DestroyEntity(e);
}

bool EntityCommandBuffer::IsEmpty() const { return CommandCount() == 0; }

int EntityCommandBuffer::CommandCount() const {
    size_t count = main_.Commands.size();
    for (const Stream& s : threads_->Streams) count += s.Commands.size();
    return int(count);
}

void EntityCommandBuffer::Clear() {
    main_ = Stream{};
    threads_->Streams.clear();
    // Ids start again from 0, so a deferred entity kept from before the call would be confused
    // with a new one.
    nextDeferred_.store(0);
    usedParallel_.store(false);
}

namespace {

// A reference written before its deferred entity was made. It is located by entity, type and
// offset rather than by pointer, because later commands can move the storage.
struct Fixup {
    Entity Target;
    TypeIndex Type;
    int Element;  // -1 for a component, else the buffer element
    uint32_t Offset;
    int32_t DeferredId;
};

class Player {
public:
    // One slot per deferred id; Null means the entity has not been made, or that making it failed.
    Player(World& world, int deferredCount) : world_(world), made_(size_t(deferredCount), Entity::Null) {}

    // The real entity for a command's target; Null (after logging) when it is not there.
    Entity Resolve(Entity e, const char* what) {
        if (e.IsDeferred()) {
            const size_t id = size_t(-e.Index - 1);
            const Entity real = id < made_.size() ? made_[id] : Entity::Null;
            if (real.IsNull()) Log::Error("[ECS] Command buffer {0}: deferred entity {1} used before it was made", what, e);
            return real;
        }
        if (!world_.Exists(e)) {
            Log::Error("[ECS] Command buffer {0}: {1} does not exist in world {2}", what, e, world_.Name());
            return Entity::Null;
        }
        return e;
    }

    void Made(Entity deferred, Entity real) {
        const size_t id = size_t(-deferred.Index - 1);
        if (id < made_.size()) made_[id] = real;
    }

    // Replaces deferred entities inside one value; those made later are fixed up at the end.
    void RemapValue(Entity owner, const TypeInfo& info, int element, uint8_t* value) {
        for (const uint32_t offset : info.EntityOffsets) {
            Entity& ref = *reinterpret_cast<Entity*>(value + offset);
            if (!ref.IsDeferred()) continue;
            const size_t id = size_t(-ref.Index - 1);
            const Entity real = id < made_.size() ? made_[id] : Entity::Null;
            if (real.IsNull()) {
                // A buffer element or component may refer to an entity that a later command makes,
                // so this is no error yet.
                fixups_.push_back(Fixup{owner, info.Index, element, offset, int32_t(id)});
            }
            // Without a real entity this stores Null, so no negative index stays in the world's
            // data.
            ref = real;
        }
    }

    // Must run after the last command, when every id that will get a real entity has one.
    void ApplyFixups() {
        for (const Fixup& f : fixups_) {
            const Entity real = size_t(f.DeferredId) < made_.size() ? made_[size_t(f.DeferredId)] : Entity::Null;
            if (real.IsNull()) {
                Log::Error("[ECS] Command buffer wrote a deferred entity that it never made; stored Null");
                continue;
            }
            uint8_t* at = static_cast<uint8_t*>(world_.GetComponentData(f.Target, f.Type, true));
            // The component may be gone by now, for example through a later remove command; the
            // reference is then dropped without a log.
            if (!at) continue;
            const TypeInfo& info = TypeRegistry::Instance().Get(f.Type);
            if (f.Element >= 0) {
                auto* header = reinterpret_cast<BufferHeader*>(at);
                // A later command may have replaced the buffer with a shorter one.
                if (f.Element >= header->Length) continue;
                at = header->Data() + size_t(f.Element) * info.TypeSize;
            }
            *reinterpret_cast<Entity*>(at + f.Offset) = real;
        }
    }

private:
    World& world_;
    std::vector<Entity> made_;
    std::vector<Fixup> fixups_;
};

const char* KindName(EntityCommandBuffer::Kind kind) {
    using K = EntityCommandBuffer::Kind;
    switch (kind) {
        case K::Create: return "CreateEntity";
        case K::Instantiate: return "Instantiate";
        case K::Destroy: return "DestroyEntity";
        case K::Add: return "AddComponent";
        case K::Set: return "SetComponent";
        case K::Remove: return "RemoveComponent";
        case K::SetBuffer: return "AddBuffer";
        case K::Append: return "AppendToBuffer";
        case K::SetEnabled: return "SetEnabled";
        case K::SetName: return "SetName";
    }
    return "?";
}

}  // namespace

void EntityCommandBuffer::Playback(World& world) {
    // Running jobs may still be recording here or using the world's data, so they finish before
    // the commands are read.
    world.CompleteAllJobs();
    if (usedParallel_.load()) {
        // The jobs that recorded may belong to a world other than the one being played into.
        for (World* source : World::All()) source->CompleteAllJobs();
    }
    struct Ref {
        const Stream* From;
        const Command* What;
    };
    std::vector<Ref> order;
    order.reserve(size_t(CommandCount()));
    // Refs point into the streams' vectors, so nothing may be recorded into this buffer until
    // playback ends.
    for (const Command& c : main_.Commands) order.push_back(Ref{&main_, &c});
    const bool parallel = usedParallel_.load();
    if (parallel) {
        for (const Stream& s : threads_->Streams) {
            for (const Command& c : s.Commands) order.push_back(Ref{&s, &c});
        }
        // Stability keeps commands with equal keys from one thread in recorded order. Between
        // threads, equal keys follow the order of the streams, so work that needs a fixed order
        // needs distinct keys. Commands in main_ are sorted by their keys as well.
        std::stable_sort(order.begin(), order.end(), [](const Ref& a, const Ref& b) { return a.What->SortKey < b.What->SortKey; });
    }

    Player player(world, nextDeferred_.load());
    const TypeRegistry& registry = TypeRegistry::Instance();
    for (const Ref& ref : order) {
        const Command& c = *ref.What;
        const uint8_t* data = ref.From->Data.data() + c.DataOffset;
        switch (c.What) {
            case Kind::Create: player.Made(c.Made, world.CreateEntity()); break;
            case Kind::Instantiate: {
                const Entity prefab = player.Resolve(c.Target, KindName(c.What));
                // If the prefab cannot be resolved, the slot stays Null, and later commands aimed
                // at the copy are logged and skipped.
                if (!prefab.IsNull()) player.Made(c.Made, world.Instantiate(prefab));
                break;
            }
            default: {
                const Entity target = player.Resolve(c.Target, KindName(c.What));
                if (target.IsNull()) break;
                switch (c.What) {
                    case Kind::Destroy: world.DestroyEntity(target); break;
                    case Kind::Add:
                    case Kind::Set: {
                        const TypeInfo& info = registry.Get(c.Type);
                        if (c.What == Kind::Add) world.AddComponent(target, c.Type);
                        // Nothing to copy, as for a tag; an Add has already done its work.
                        if (c.DataSize == 0) break;
                        // Fetched after AddComponent, since adding a component can move the
                        // entity's data.
                        auto* at = static_cast<uint8_t*>(world.GetComponentData(target, c.Type, true));
                        if (!at) {
                            Log::Error("[ECS] Command buffer SetComponent: {0} has no {1}", target, info.Name);
                            break;
                        }
                        std::memcpy(at, data, std::min(c.DataSize, info.TypeSize));
                        // Works in place on the copied bytes, so it has to follow the memcpy.
                        player.RemapValue(target, info, -1, at);
                        break;
                    }
                    case Kind::Remove: world.RemoveComponent(target, c.Type); break;
                    case Kind::SetBuffer:
                    case Kind::Append: {
                        const TypeInfo& info = registry.Get(c.Type);
                        if (c.What == Kind::SetBuffer) world.AddComponent(target, c.Type);
                        auto* header = static_cast<BufferHeader*>(world.GetComponentData(target, c.Type, true));
                        if (!header) {
                            Log::Error("[ECS] Command buffer AppendToBuffer: {0} has no buffer {1}", target, info.Name);
                            break;
                        }
                        const uint8_t* elements = data;
                        int32_t count = 1;
                        if (c.What == Kind::SetBuffer) {
                            const std::vector<uint8_t>& block = ref.From->Buffers[c.DataOffset];
                            elements = block.data();
                            count = int32_t(block.size() / info.TypeSize);
                            // SetBuffer replaces the old contents, while Append continues at the
                            // current length.
                            header->Length = 0;
                        }
                        const int32_t first = header->Length;
                        // Reserve may move the elements to a new heap block, so Data() is read
                        // again afterwards. Appending to a buffer of length 3 reserves 4, writes
                        // element 3 and sets the length to 4.
                        BufferHeader::Reserve(header, first + count, info.TypeSize);
                        if (count) std::memcpy(header->Data() + size_t(first) * info.TypeSize, elements, size_t(count) * info.TypeSize);
                        header->Length = first + count;
                        if (info.HasEntityRefs()) {
                            // Only the new elements are remapped; those before first are left as
                            // they were.
                            for (int32_t i = first; i < first + count; ++i) {
                                player.RemapValue(target, info, i, header->Data() + size_t(i) * info.TypeSize);
                            }
                        }
                        break;
                    }
                    case Kind::SetEnabled: world.SetEnabled(target, c.Type, c.Flag); break;
                    case Kind::SetName:
                        // The recorded bytes need no terminator, because the length comes from
                        // DataSize.
                        world.SetName(target, std::string_view(reinterpret_cast<const char*>(data), c.DataSize));
                        break;
                    default: break;
                }
            }
        }
    }
    player.ApplyFixups();
    Clear();
}

}  // namespace bm
