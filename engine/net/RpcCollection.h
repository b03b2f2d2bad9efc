// The RPC types a world speaks, in registration order: an RPC's index in the collection is its id
// on the wire, and the hash of the ordered names is compared at handshake so both ends agree.
#pragma once

#include "engine/ecs/EntityCommandBuffer.h"
#include "engine/ecs/TypeRegistry.h"
#include "engine/net/DataStreamReader.h"
#include "engine/net/DataStreamWriter.h"
#include "engine/net/RpcCommandRequest.h"

#include <concepts>
#include <cstdint>
#include <string>
#include <vector>

namespace bm {

// Handed to RPC codecs; empty for now so that one can grow (a ghost map for entity fields)
// without touching every codec.
struct RpcSerializerState {};
struct RpcDeserializerState {};

// The game's payload codec of one RPC type.
template <typename Serializer, typename T>
concept RpcSerializer = requires(DataStreamWriter& w, DataStreamReader& r, const RpcSerializerState& ws,
                                 const RpcDeserializerState& rs, const T& in, T& out) {
    Serializer::Serialize(w, ws, in);
    Serializer::Deserialize(r, rs, out);
};

class RpcCollection {
public:
    // Reads one payload and queues an entity holding it and its received marker; false when the
    // payload is malformed (short, or bytes left over).
    using ExecuteFn = bool (*)(DataStreamReader& reader, EntityCommandBuffer& commands, Entity source);

    struct Entry {
        std::string name;
        uint64_t typeHash = 0;
        ExecuteFn execute = nullptr;
    };

    // Returns the RPC's index; registering a type twice returns its first index.
    template <typename T, typename Serializer>
        requires RpcSerializer<Serializer, T>
    uint16_t Register() {
        const TypeInfo& info = TypeInfoOf<T>();
        return Add(info.Name, info.StableHash, &Execute<T, Serializer>);
    }

    // Index of T; -1 when T is not registered.
    template <typename T>
    int IndexOf() const {
        return Find(TypeInfoOf<T>().StableHash);
    }

    const std::vector<Entry>& Entries() const { return entries_; }
    const Entry* Get(uint16_t index) const { return index < entries_.size() ? &entries_[index] : nullptr; }
    uint64_t Hash() const { return hash_; }

private:
    template <typename T, typename Serializer>
    static bool Execute(DataStreamReader& reader, EntityCommandBuffer& commands, Entity source) {
        T payload{};
        Serializer::Deserialize(reader, RpcDeserializerState{}, payload);
        if (reader.HasFailedReads() || reader.RemainingBits() != 0) return false;
        const Entity e = commands.CreateEntity();
        if constexpr (IsTagType<T>) {
            commands.AddComponent<T>(e);
        } else {
            commands.AddComponent(e, payload);
        }
        commands.AddComponent(e, ReceiveRpcCommandRequest{source});
        return true;
    }

    uint16_t Add(const std::string& name, uint64_t typeHash, ExecuteFn execute);
    int Find(uint64_t typeHash) const;

    std::vector<Entry> entries_;
    uint64_t hash_ = 0;
};

}  // namespace bm
