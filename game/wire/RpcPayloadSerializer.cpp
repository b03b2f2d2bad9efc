// Field-by-field RPC payload coding over type descriptions, with the bounds checks of received
// fixed strings.
#include "game/wire/RpcPayloadSerializer.h"

namespace game::rpcwire {

namespace {

// Bytes a fixed string field of this size keeps: its 2-byte length and a terminator aside.
uint32_t TextCapacity(const bm::FieldInfo& f) { return f.Size - 3u; }

// The reader has no way to be marked failed other than by reading past the end, so a refused
// payload is consumed to its end and one read more; every later read of it fails too.
void Refuse(bm::DataStreamReader& reader) {
    while (!reader.HasFailedReads()) reader.ReadRawBits(32);
}

}  // namespace

void WriteFields(bm::DataStreamWriter& writer, std::span<const bm::FieldInfo> fields, const uint8_t* base) {
    for (const bm::FieldInfo& f : fields) {
        const uint8_t* at = base + f.Offset;
        switch (f.Kind) {
            case bm::FieldKind::Bool: {
                // Read as a byte: a bool's storage may hold any value when it came from elsewhere.
                writer.WriteUInt(*at != 0 ? 1u : 0u);
                break;
            }
            case bm::FieldKind::Int32:
            case bm::FieldKind::UInt32:
            case bm::FieldKind::Float: {
                uint32_t bits = 0;
                std::memcpy(&bits, at, 4);
                writer.WriteUInt(bits);
                break;
            }
            case bm::FieldKind::FixedString: {
                uint16_t length = 0;
                std::memcpy(&length, at, 2);
                // A stored length beyond the capacity is corrupt; send what the type can hold.
                if (length > TextCapacity(f)) length = static_cast<uint16_t>(TextCapacity(f));
                writer.WriteUShort(length);
                writer.WriteBytes(std::span<const uint8_t>(at + 2, length));
                break;
            }
            case bm::FieldKind::Struct: WriteFields(writer, f.Nested(), at); break;
            default: break;  // excluded at compile time
        }
    }
}

void ReadFields(bm::DataStreamReader& reader, std::span<const bm::FieldInfo> fields, uint8_t* base) {
    for (const bm::FieldInfo& f : fields) {
        uint8_t* at = base + f.Offset;
        switch (f.Kind) {
            case bm::FieldKind::Bool: {
                const bool value = reader.ReadUInt() != 0;
                std::memcpy(at, &value, sizeof(bool));
                break;
            }
            case bm::FieldKind::Int32:
            case bm::FieldKind::UInt32:
            case bm::FieldKind::Float: {
                const uint32_t bits = reader.ReadUInt();
                std::memcpy(at, &bits, 4);
                break;
            }
            case bm::FieldKind::FixedString: {
                const uint16_t length = reader.ReadUShort();
                std::memset(at, 0, f.Size);
                if (reader.HasFailedReads()) return;
                if (length > TextCapacity(f) || size_t{length} * 8 > reader.RemainingBits()) {
                    Refuse(reader);
                    return;
                }
                reader.ReadBytes(std::span<uint8_t>(at + 2, length));
                std::memcpy(at, &length, 2);
                break;
            }
            case bm::FieldKind::Struct: ReadFields(reader, f.Nested(), at); break;
            default: break;
        }
        if (reader.HasFailedReads()) return;
    }
}

}  // namespace game::rpcwire
