// Material properties by name: a hashed id and a small per-draw block of overrides. The mesh
// shader reads the names below; other names are carried but change nothing.
#pragma once

#include "engine/math/Math.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace bm {

// FNV-1a of the property name; ids compare in one instruction and are built at compile time.
struct PropertyId {
    uint32_t Value = 0;

    constexpr PropertyId() = default;
    constexpr explicit PropertyId(std::string_view name) : Value(Hash(name)) {}

    static constexpr uint32_t Hash(std::string_view name) {
        uint32_t h = 2166136261u;
        for (const char c : name) {
            h ^= static_cast<uint8_t>(c);
            h *= 16777619u;
        }
        return h;
    }
    friend constexpr bool operator==(PropertyId a, PropertyId b) { return a.Value == b.Value; }
};

// The properties the mesh shader understands.
namespace MaterialProperty {
inline constexpr PropertyId BaseColor{"_BaseColor"};  // float4, replaces the material's base colour
inline constexpr PropertyId Color{"_Color"};          // float4, same as _BaseColor
inline constexpr PropertyId Desolve{"_Desolve"};      // 0..1: share of the surface dissolved away
inline constexpr PropertyId Fade{"_Fade"};            // exponent of the shield's rim glow (higher is thinner)
inline constexpr PropertyId Size{"_Size"};            // width of the glowing edge around dissolved parts
inline constexpr PropertyId Switch{"_Switch"};        // 0..1: strength of the shield glow
inline constexpr PropertyId ShieldColor{"_ShieldColor"};  // float4, colour of rim and edge glow
}  // namespace MaterialProperty

// Up to Capacity overrides; a later Set of the same id replaces the value. Plain data, copied
// into draw lists every frame.
class MaterialPropertyBlock {
public:
    static constexpr size_t Capacity = 8;

    // False (and nothing stored) when the block is full.
    bool Set(PropertyId id, const float4& value);
    bool Set(PropertyId id, float value) { return Set(id, float4(value, 0.0f, 0.0f, 0.0f)); }
    bool Remove(PropertyId id);
    void Clear() { count_ = 0; }

    std::optional<float4> Find(PropertyId id) const;
    float GetFloat(PropertyId id, float fallback) const {
        const auto v = Find(id);
        return v ? v->x : fallback;
    }
    float4 GetVector(PropertyId id, const float4& fallback) const { return Find(id).value_or(fallback); }
    size_t Count() const { return count_; }

private:
    struct Entry {
        PropertyId Id;
        float4 Value{0.0f};
    };
    std::array<Entry, Capacity> entries_{};
    uint8_t count_ = 0;
};

}  // namespace bm
