// Field-by-field JSON of a described component.
#include "game/startup/scenario/ComponentJson.h"

#include <cstring>
#include <string>

namespace game {

namespace {

// Turns the raw memory of a component into JSON by walking its field descriptions. ComponentToJson
// starts at the component's address, FieldsToJson adds each field's offset, and ValueToJson picks
// the conversion by field kind, going back to FieldsToJson for nested structs. Read copies bytes
// out with memcpy, so a field needs no particular alignment, and nothing here writes to the
// component or keeps state between calls.
template <typename T>
T Read(const uint8_t* at) {
    T value;
    std::memcpy(&value, at, sizeof(T));
    return value;
}

nlohmann::json Floats(const uint8_t* at, int count) {
    nlohmann::json out = nlohmann::json::array();
    for (int i = 0; i < count; ++i) out.push_back(Read<float>(at + sizeof(float) * static_cast<size_t>(i)));
    return out;
}

// Declared ahead because ValueToJson and FieldsToJson call each other; the recursion goes as deep
// as the structs are nested.
nlohmann::json FieldsToJson(std::span<const bm::FieldInfo> fields, const uint8_t* base);

nlohmann::json ValueToJson(const bm::FieldInfo& field, const uint8_t* at) {
    switch (field.Kind) {
        case bm::FieldKind::Bool: return Read<uint8_t>(at) != 0;
        case bm::FieldKind::Int8: return Read<int8_t>(at);
        case bm::FieldKind::Int16: return Read<int16_t>(at);
        case bm::FieldKind::Int32: return Read<int32_t>(at);
        case bm::FieldKind::Int64: return Read<int64_t>(at);
        case bm::FieldKind::UInt8: return Read<uint8_t>(at);
        case bm::FieldKind::UInt16: return Read<uint16_t>(at);
        case bm::FieldKind::UInt32: return Read<uint32_t>(at);
        case bm::FieldKind::UInt64: return Read<uint64_t>(at);
        case bm::FieldKind::Float: return Read<float>(at);
        case bm::FieldKind::Double: return Read<double>(at);
        case bm::FieldKind::Float2: return Floats(at, 2);
        case bm::FieldKind::Float3: return Floats(at, 3);
        case bm::FieldKind::Float4: return Floats(at, 4);
        // glm stores x, y, z, w in that order: the order the wire and the dumps use.
        case bm::FieldKind::Quaternion: return Floats(at, 4);
        // A null entity becomes JSON null, which a reader can tell from every "index:version"
        // string.
        case bm::FieldKind::Entity: {
            const bm::Entity e = Read<bm::Entity>(at);
            if (e.IsNull()) return nullptr;
            return std::to_string(e.Index) + ":" + std::to_string(e.Version);
        }
        case bm::FieldKind::FixedString: {
            // A 2-byte length, then the text; a length past the storage is cut to it.
            const uint16_t length = Read<uint16_t>(at);
            // Storage includes the 2-byte length, so a 64-byte field has room for 62 characters
            // and a stored length of 70 is cut to 62. A size of 2 or less leaves no room, which
            // also keeps the unsigned subtraction from wrapping.
            const size_t room = field.Size > 2 ? field.Size - 2 : 0;
            const size_t used = length < room ? length : room;
            return std::string(reinterpret_cast<const char*>(at + 2), used);
        }
        case bm::FieldKind::Struct:
            return field.Nested != nullptr ? FieldsToJson(field.Nested(), at) : nlohmann::json::object();
        case bm::FieldKind::Bytes: break;
    }
    // Bytes fields, and any kind the switch does not name, end here as two hex digits per byte,
    // high half first: 0xAF gives "af".
    std::string hex;
    static constexpr char kDigits[] = "0123456789abcdef";
    for (uint32_t i = 0; i < field.Size; ++i) {
        hex += kDigits[at[i] >> 4];
        hex += kDigits[at[i] & 15];
    }
    return hex;
}

nlohmann::json FieldsToJson(std::span<const bm::FieldInfo> fields, const uint8_t* base) {
    nlohmann::json out = nlohmann::json::object();
    for (const bm::FieldInfo& field : fields) {
        const uint8_t* at = base + field.Offset;
        // Only a count of exactly 1 is written as a plain value; a count of 0 gives an empty
        // array.
        if (field.Count == 1) {
            out[std::string(field.Name)] = ValueToJson(field, at);
            continue;
        }
        nlohmann::json items = nlohmann::json::array();
        // Size is the size of one element, so it is also the distance between elements: with Size
        // 4, element 3 starts 12 bytes in.
        for (uint32_t i = 0; i < field.Count; ++i) items.push_back(ValueToJson(field, at + static_cast<size_t>(i) * field.Size));
        out[std::string(field.Name)] = std::move(items);
    }
    return out;
}

}  // namespace

nlohmann::json ComponentToJson(const bm::TypeInfo& type, const void* value) {
    // A tag has no data to read, so it gives {} just as a null value does.
    if (value == nullptr || type.IsTag()) return nlohmann::json::object();
    return FieldsToJson(type.Fields, static_cast<const uint8_t*>(value));
}

}  // namespace game
