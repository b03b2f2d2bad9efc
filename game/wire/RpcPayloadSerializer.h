// The RPC payload codec, derived from the payload's type description: every field whole and
// byte-aligned in declaration order, nothing packed. 32-bit numbers and floats as their 4 bytes
// little-endian, a bool as a 4-byte 1 or 0 (any non-zero reads as true), a fixed string as a
// 2-byte length and that many bytes of text; nested structs field by field.
#pragma once

#include "engine/ecs/TypeDescription.h"
#include "engine/net/DataStreamReader.h"
#include "engine/net/DataStreamWriter.h"
#include "engine/net/RpcCollection.h"

#include <cstdint>
#include <cstring>
#include <span>

namespace game {

namespace rpcwire {

constexpr bool IsSupported(std::span<const bm::FieldInfo> fields) {
    for (const bm::FieldInfo& f : fields) {
        if (f.Count != 1) return false;
        switch (f.Kind) {
            case bm::FieldKind::Bool:
            case bm::FieldKind::Int32:
            case bm::FieldKind::UInt32:
            case bm::FieldKind::Float:
            case bm::FieldKind::FixedString: break;
            // A struct field always carries its nested fields (the description sets them).
            case bm::FieldKind::Struct:
                if (!IsSupported(f.Nested())) return false;
                break;
            default: return false;
        }
    }
    return true;
}

void WriteFields(bm::DataStreamWriter& writer, std::span<const bm::FieldInfo> fields, const uint8_t* base);
void ReadFields(bm::DataStreamReader& reader, std::span<const bm::FieldInfo> fields, uint8_t* base);

}  // namespace rpcwire

template <typename T>
struct RpcPayloadSerializer {
    static_assert(rpcwire::IsSupported(bm::detail::FieldsOf<T>()),
                  "RPC payload fields must be bools, 32-bit numbers, floats, fixed strings or structs of those");

    static void Serialize(bm::DataStreamWriter& writer, const bm::RpcSerializerState&, const T& payload) {
        if constexpr (!bm::IsTagType<T>)
            rpcwire::WriteFields(writer, bm::detail::FieldsOf<T>(), reinterpret_cast<const uint8_t*>(&payload));
    }

    // A malformed payload (too short, or a text length the field cannot hold or the message does
    // not carry) leaves the reader failed, which makes the network layer drop the message.
    static void Deserialize(bm::DataStreamReader& reader, const bm::RpcDeserializerState&, T& payload) {
        if constexpr (!bm::IsTagType<T>)
            rpcwire::ReadFields(reader, bm::detail::FieldsOf<T>(), reinterpret_cast<uint8_t*>(&payload));
    }
};

}  // namespace game
