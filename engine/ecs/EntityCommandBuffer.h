// Recorded structural changes, played back later into a world (not necessarily the one they were
// recorded against). Entities made by the buffer are deferred until playback; wherever one was
// written (target, component field, buffer element) playback puts the real entity.
#pragma once

#include "engine/ecs/DynamicBuffer.h"
#include "engine/ecs/EntityQuery.h"
#include "engine/ecs/TypeRegistry.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string_view>
#include <vector>

namespace bm {

class World;

// Elements recorded for an AddBuffer / SetBuffer command; written to the entity at playback.
template <typename T>
class BufferRecorder {
public:
    explicit BufferRecorder(std::vector<uint8_t>* bytes) : bytes_(bytes) {}
    void Add(const T& value) {
        const size_t at = bytes_->size();
        bytes_->resize(at + sizeof(T));
        std::memcpy(bytes_->data() + at, &value, sizeof(T));
    }
    int Length() const { return int(bytes_->size() / sizeof(T)); }
    T operator[](int index) const {
        T value;
        std::memcpy(static_cast<void*>(&value), bytes_->data() + size_t(index) * sizeof(T), sizeof(T));
        return value;
    }

private:
    std::vector<uint8_t>* bytes_;
};

class EntityCommandBuffer {
public:
    enum class Kind : uint8_t {
        Create,
        Instantiate,
        Destroy,
        Add,
        Set,
        Remove,
        SetBuffer,  // adds the buffer if missing, then replaces its contents
        Append,
        SetEnabled,
        SetName,
    };
    struct Command {
        Kind What;
        bool Flag;
        TypeIndex Type;
        int32_t SortKey;
        Entity Target;
        Entity Made;  // Create / Instantiate: the deferred entity
        uint32_t DataOffset;
        uint32_t DataSize;
    };
    struct Stream {
        std::vector<Command> Commands;
        std::vector<uint8_t> Data;
        std::deque<std::vector<uint8_t>> Buffers;
    };

    EntityCommandBuffer();
    ~EntityCommandBuffer();
    EntityCommandBuffer(const EntityCommandBuffer&) = delete;
    EntityCommandBuffer& operator=(const EntityCommandBuffer&) = delete;

    Entity CreateEntity() { return RecordMake(Main(), Kind::Create, 0, Entity::Null); }
    Entity Instantiate(Entity prefab) { return RecordMake(Main(), Kind::Instantiate, 0, prefab); }
    void DestroyEntity(Entity entity) { Record(Main(), Kind::Destroy, 0, entity, kInvalidType, nullptr, 0); }
    // Captures the query's entities now.
    void DestroyEntities(const EntityQuery& query);

    template <typename T>
    void AddComponent(Entity entity) {
        Record(Main(), Kind::Add, 0, entity, TypeIndexOf<T>(), nullptr, 0);
    }
    template <typename T>
    void AddComponent(Entity entity, const T& value) {
        static_assert(!IsBufferType<T> && !IsManagedType<T>, "use AddBuffer; managed components are added directly");
        Record(Main(), Kind::Add, 0, entity, TypeIndexOf<T>(), IsTagType<T> ? nullptr : &value, IsTagType<T> ? 0 : sizeof(T));
    }
    template <typename T>
    void SetComponent(Entity entity, const T& value) {
        static_assert(!IsBufferType<T> && !IsTagType<T> && !IsManagedType<T>, "SetComponent takes plain components");
        Record(Main(), Kind::Set, 0, entity, TypeIndexOf<T>(), &value, sizeof(T));
    }
    template <typename T>
    void RemoveComponent(Entity entity) {
        Record(Main(), Kind::Remove, 0, entity, TypeIndexOf<T>(), nullptr, 0);
    }
    // The buffer is (re)filled at playback with the elements added to the returned recorder.
    template <typename T>
    BufferRecorder<T> AddBuffer(Entity entity) {
        static_assert(IsBufferType<T>, "declare the element with BM_BUFFER");
        return BufferRecorder<T>(RecordBuffer(Main(), 0, entity, TypeIndexOf<T>()));
    }
    template <typename T>
    BufferRecorder<T> SetBuffer(Entity entity) { return AddBuffer<T>(entity); }
    template <typename T>
    void AppendToBuffer(Entity entity, const T& element) {
        static_assert(IsBufferType<T>, "declare the element with BM_BUFFER");
        Record(Main(), Kind::Append, 0, entity, TypeIndexOf<T>(), &element, sizeof(T));
    }
    template <typename T>
    void SetEnabled(Entity entity, bool enabled) {
        static_assert(IsEnableableType<T>, "only enableable components have an enabled bit");
        Record(Main(), Kind::SetEnabled, 0, entity, TypeIndexOf<T>(), nullptr, 0, enabled);
    }
    void SetName(Entity entity, std::string_view name) {
        Record(Main(), Kind::SetName, 0, entity, kInvalidType, name.data(), uint32_t(name.size()));
    }
    // Untyped forms for description-driven code.
    void AddComponent(Entity entity, TypeIndex type, const void* data, uint32_t size) {
        Record(Main(), Kind::Add, 0, entity, type, data, size);
    }
    void SetComponent(Entity entity, TypeIndex type, const void* data, uint32_t size) {
        Record(Main(), Kind::Set, 0, entity, type, data, size);
    }

    // Records from worker threads. Playback runs commands in sort-key order (commands with the
    // same key from one thread keep their order), so the result does not depend on scheduling.
    class ParallelWriter {
    public:
        explicit ParallelWriter(EntityCommandBuffer* buffer) : buffer_(buffer) {}
        Entity CreateEntity(int sortKey) const { return buffer_->RecordMake(buffer_->Local(), Kind::Create, sortKey, Entity::Null); }
        Entity Instantiate(int sortKey, Entity prefab) const { return buffer_->RecordMake(buffer_->Local(), Kind::Instantiate, sortKey, prefab); }
        void DestroyEntity(int sortKey, Entity entity) const {
            buffer_->Record(buffer_->Local(), Kind::Destroy, sortKey, entity, kInvalidType, nullptr, 0);
        }
        template <typename T>
        void AddComponent(int sortKey, Entity entity) const {
            buffer_->Record(buffer_->Local(), Kind::Add, sortKey, entity, TypeIndexOf<T>(), nullptr, 0);
        }
        template <typename T>
        void AddComponent(int sortKey, Entity entity, const T& value) const {
            static_assert(!IsBufferType<T> && !IsManagedType<T>, "use AddBuffer");
            buffer_->Record(buffer_->Local(), Kind::Add, sortKey, entity, TypeIndexOf<T>(), IsTagType<T> ? nullptr : &value,
                            IsTagType<T> ? 0 : sizeof(T));
        }
        template <typename T>
        void SetComponent(int sortKey, Entity entity, const T& value) const {
            buffer_->Record(buffer_->Local(), Kind::Set, sortKey, entity, TypeIndexOf<T>(), &value, sizeof(T));
        }
        template <typename T>
        void RemoveComponent(int sortKey, Entity entity) const {
            buffer_->Record(buffer_->Local(), Kind::Remove, sortKey, entity, TypeIndexOf<T>(), nullptr, 0);
        }
        template <typename T>
        BufferRecorder<T> AddBuffer(int sortKey, Entity entity) const {
            return BufferRecorder<T>(buffer_->RecordBuffer(buffer_->Local(), sortKey, entity, TypeIndexOf<T>()));
        }
        template <typename T>
        void AppendToBuffer(int sortKey, Entity entity, const T& element) const {
            buffer_->Record(buffer_->Local(), Kind::Append, sortKey, entity, TypeIndexOf<T>(), &element, sizeof(T));
        }
        template <typename T>
        void SetEnabled(int sortKey, Entity entity, bool enabled) const {
            buffer_->Record(buffer_->Local(), Kind::SetEnabled, sortKey, entity, TypeIndexOf<T>(), nullptr, 0, enabled);
        }
        void SetName(int sortKey, Entity entity, std::string_view name) const {
            buffer_->Record(buffer_->Local(), Kind::SetName, sortKey, entity, kInvalidType, name.data(), uint32_t(name.size()));
        }

    private:
        EntityCommandBuffer* buffer_;
    };
    // Hand this to jobs. The buffer then counts as recorded by jobs of any world: its playback
    // first waits for every world's jobs, since it cannot tell which world's jobs still record.
    ParallelWriter AsParallelWriter() {
        usedParallel_.store(true, std::memory_order_relaxed);
        return ParallelWriter(this);
    }

    // Plays every command into `world` and empties the buffer. Commands whose entity is gone are
    // logged and skipped; the rest still play. Waits for the world's jobs, and for every world's
    // jobs when the buffer was handed to jobs (they may be recording into it from another world).
    void Playback(World& world);
    bool IsEmpty() const;
    int CommandCount() const;
    void Clear();

private:
    Stream& Main() { return main_; }
    Stream& Local();
    Entity RecordMake(Stream& stream, Kind kind, int sortKey, Entity source);
    void Record(Stream& stream, Kind kind, int sortKey, Entity target, TypeIndex type, const void* data, size_t size,
                bool flag = false);
    std::vector<uint8_t>* RecordBuffer(Stream& stream, int sortKey, Entity target, TypeIndex type);

    struct ThreadStreams;
    Stream main_;
    std::unique_ptr<ThreadStreams> threads_;
    std::atomic<int32_t> nextDeferred_{0};
    std::atomic<bool> usedParallel_{false};
};

}  // namespace bm
