// The declarative description of a component or buffer-element type: its fields in declaration
// order with their kinds, offsets and replication options. One BM_COMPONENT-style declaration per
// type; command buffers, world copies, snapshots and debug dumps all read it.
#pragma once

#include "engine/core/FixedString.h"
#include "engine/ecs/Entity.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

namespace bm {

enum class FieldKind : uint8_t {
    Bool,
    Int8,
    Int16,
    Int32,
    Int64,
    UInt8,
    UInt16,
    UInt32,
    UInt64,
    Float,
    Double,
    Float2,
    Float3,
    Float4,
    Quaternion,
    Entity,
    FixedString,  // bm::FixedString<N>; the field's size is N
    Struct,       // a nested described struct; see FieldInfo::Nested
    Bytes,        // any other trivially copyable value, copied as raw bytes
};

std::string_view FieldKindName(FieldKind kind);

// Who a replicated field is sent to; the netcode gives these bits their meaning.
inline constexpr uint32_t kSendToAll = 0xFFFFFFFFu;

// Per-field options. Fields replicate by default; Quantize applies to float kinds (a value is
// sent as round(value * factor)); DontReplicate marks a field that stays local to each world.
struct FieldOptions {
    float Quantization = 0.0f;  // 0: sent at full precision
    bool Replicate = true;
    uint32_t SendTo = kSendToAll;
    uint32_t NetFlags = 0;  // free for the netcode's own per-field markers

    friend constexpr FieldOptions operator|(FieldOptions a, FieldOptions b) {
        FieldOptions r = a;
        if (b.Quantization != 0.0f) r.Quantization = b.Quantization;
        if (!b.Replicate) r.Replicate = false;
        if (b.SendTo != kSendToAll) r.SendTo = b.SendTo;
        r.NetFlags |= b.NetFlags;
        return r;
    }
};

constexpr FieldOptions Quantize(float factor) { return FieldOptions{factor, true, kSendToAll, 0}; }
constexpr FieldOptions DontReplicate() { return FieldOptions{0.0f, false, kSendToAll, 0}; }
constexpr FieldOptions SendTo(uint32_t mask) { return FieldOptions{0.0f, true, mask, 0}; }
constexpr FieldOptions NetFlags(uint32_t flags) { return FieldOptions{0.0f, true, kSendToAll, flags}; }

struct FieldInfo;
using NestedFieldsFn = std::span<const FieldInfo> (*)();

struct FieldInfo {
    std::string_view Name;
    uint32_t Offset = 0;  // from the start of the struct
    uint32_t Size = 0;    // of one element; Count elements follow each other for C arrays
    uint32_t Count = 1;
    FieldKind Kind = FieldKind::Bytes;
    bool IsEnum = false;  // an enum, described by its underlying integer kind
    FieldOptions Options{};
    NestedFieldsFn Nested = nullptr;  // Kind == Struct: the nested struct's fields

    constexpr bool IsEntity() const { return Kind == FieldKind::Entity; }
};

// Type-level flags. A type with no fields and sizeof 1 that is empty is a tag (no storage).
enum TypeFlag : uint32_t {
    TypeFlagNone = 0,
    TypeFlagEnableable = 1u << 0,  // per-entity enabled bit
    TypeFlagBuffer = 1u << 1,      // the type is a dynamic-buffer element
    TypeFlagCleanup = 1u << 2,     // keeps a destroyed entity alive until removed
    TypeFlagManaged = 1u << 3,     // a class object owned by the world, not stored in chunks
};

using TypeIndexFn = int (*)();

struct TypeOptions {
    uint32_t Flags = TypeFlagNone;
    uint32_t BufferCapacity = 0;  // inline elements of a buffer; 0: as many as fit 128 bytes
    uint32_t NetFlags = 0;        // free for the netcode's type-level markers
    TypeIndexFn WriteGroupOf = nullptr;  // this type takes over writing the returned type

    friend constexpr TypeOptions operator|(TypeOptions a, TypeOptions b) {
        TypeOptions r = a;
        r.Flags |= b.Flags;
        if (b.BufferCapacity) r.BufferCapacity = b.BufferCapacity;
        r.NetFlags |= b.NetFlags;
        if (b.WriteGroupOf) r.WriteGroupOf = b.WriteGroupOf;
        return r;
    }
};

constexpr TypeOptions Enableable() { return TypeOptions{TypeFlagEnableable, 0, 0, nullptr}; }
constexpr TypeOptions Cleanup() { return TypeOptions{TypeFlagCleanup, 0, 0, nullptr}; }
constexpr TypeOptions Buffer(uint32_t inlineCapacity = 0) { return TypeOptions{TypeFlagBuffer, inlineCapacity, 0, nullptr}; }
constexpr TypeOptions Managed() { return TypeOptions{TypeFlagManaged, 0, 0, nullptr}; }
constexpr TypeOptions TypeNetFlags(uint32_t flags) { return TypeOptions{0, 0, flags, nullptr}; }
template <typename Target>
constexpr TypeOptions WriteGroup();  // defined in TypeRegistry.h, needs TypeIndexOf

template <size_t N>
struct TypeDescription {
    std::string_view Name;
    TypeOptions Options;
    uint32_t Size = 0;
    uint32_t Align = 0;
    bool IsEmpty = false;
    std::array<FieldInfo, N> Fields;
};

namespace detail {

template <typename T>
struct TypeTag {};

// The compiler's fully qualified spelling of T ("ns::Outer::Nested", "bm::InputBufferData<ns::X>").
template <typename T>
constexpr std::string_view RawTypeName() {
    std::string_view name = __PRETTY_FUNCTION__;
    const size_t start = name.find("T = ") + 4;
    const size_t end = name.find_first_of(";]", start);
    return name.substr(start, end - start);
}

template <typename T>
struct FieldTypeTraits {
    static constexpr FieldKind Kind = FieldKind::Bytes;
};
#define BM_DETAIL_FIELD_KIND(Type, K)                      \
    template <>                                            \
    struct FieldTypeTraits<Type> {                         \
        static constexpr FieldKind Kind = FieldKind::K;    \
    };
BM_DETAIL_FIELD_KIND(bool, Bool)
BM_DETAIL_FIELD_KIND(int8_t, Int8)
BM_DETAIL_FIELD_KIND(int16_t, Int16)
BM_DETAIL_FIELD_KIND(int32_t, Int32)
BM_DETAIL_FIELD_KIND(int64_t, Int64)
BM_DETAIL_FIELD_KIND(uint8_t, UInt8)
BM_DETAIL_FIELD_KIND(uint16_t, UInt16)
BM_DETAIL_FIELD_KIND(uint32_t, UInt32)
BM_DETAIL_FIELD_KIND(uint64_t, UInt64)
BM_DETAIL_FIELD_KIND(char, Int8)
BM_DETAIL_FIELD_KIND(float, Float)
BM_DETAIL_FIELD_KIND(double, Double)
BM_DETAIL_FIELD_KIND(glm::vec2, Float2)
BM_DETAIL_FIELD_KIND(glm::vec3, Float3)
BM_DETAIL_FIELD_KIND(glm::vec4, Float4)
BM_DETAIL_FIELD_KIND(glm::quat, Quaternion)
BM_DETAIL_FIELD_KIND(::bm::Entity, Entity)
#undef BM_DETAIL_FIELD_KIND
template <size_t N>
struct FieldTypeTraits<::bm::FixedString<N>> {
    static constexpr FieldKind Kind = FieldKind::FixedString;
};

// Found by argument-dependent lookup: BM_COMPONENT defines an overload next to the type.
template <typename T>
concept Described = requires { BmDescribe(TypeTag<T>{}); };

template <typename T>
struct DescriptionHolder;

template <typename T>
constexpr std::span<const FieldInfo> FieldsOf();

template <typename F>
constexpr FieldInfo MakeField(std::string_view name, size_t offset, FieldOptions options = {}) {
    using Element = std::remove_cv_t<std::remove_all_extents_t<F>>;
    static_assert(std::is_trivially_copyable_v<Element>,
                  "component fields must be trivially copyable; use a managed component for class objects");
    FieldInfo f{};
    f.Name = name;
    f.Offset = static_cast<uint32_t>(offset);
    f.Size = static_cast<uint32_t>(sizeof(Element));
    f.Count = static_cast<uint32_t>(sizeof(F) / sizeof(Element));
    f.Options = options;
    if constexpr (std::is_enum_v<Element>) {
        f.IsEnum = true;
        f.Kind = FieldTypeTraits<std::underlying_type_t<Element>>::Kind;
    } else if constexpr (FieldTypeTraits<Element>::Kind != FieldKind::Bytes) {
        f.Kind = FieldTypeTraits<Element>::Kind;
    } else if constexpr (Described<Element>) {
        f.Kind = FieldKind::Struct;
        f.Nested = &FieldsOf<Element>;
    } else {
        f.Kind = FieldKind::Bytes;
    }
    return f;
}

template <typename T, typename... FieldArgs>
constexpr auto MakeDescription(std::string_view name, TypeOptions options, FieldArgs... fields) {
    TypeDescription<sizeof...(FieldArgs)> d{};
    d.Name = name;
    d.Options = options;
    d.IsEmpty = std::is_empty_v<T>;
    d.Size = d.IsEmpty ? 0u : static_cast<uint32_t>(sizeof(T));
    d.Align = static_cast<uint32_t>(alignof(T));
    d.Fields = {fields...};
    return d;
}

// Checks at compile time what a declaration can get wrong: order, overlap and bounds.
template <size_t N>
constexpr bool ValidFields(const TypeDescription<N>& d) {
    uint32_t end = 0;
    for (const FieldInfo& f : d.Fields) {
        if (f.Offset < end) return false;
        end = f.Offset + f.Size * f.Count;
        if (end > d.Size) return false;
    }
    return true;
}

template <typename T>
struct DescriptionHolder {
    static_assert(Described<T>,
                  "type has no description: declare it with BM_COMPONENT / BM_BUFFER / ... in its own namespace");
    static constexpr auto Value = BmDescribe(TypeTag<T>{});
    static_assert(ValidFields(Value), "BM_FIELD entries must follow declaration order and lie inside the type");
    static_assert((Value.Options.Flags & TypeFlagManaged) || std::is_trivially_copyable_v<T>,
                  "plain components must be trivially copyable");
};

template <typename T>
constexpr std::span<const FieldInfo> FieldsOf() {
    return std::span<const FieldInfo>(DescriptionHolder<T>::Value.Fields.data(), DescriptionHolder<T>::Value.Fields.size());
}

}  // namespace detail

// The compile-time description of T (a TypeDescription<N>).
template <typename T>
constexpr const auto& Describe() {
    return detail::DescriptionHolder<std::remove_cv_t<T>>::Value;
}

template <typename T>
inline constexpr bool IsTagType = std::is_empty_v<T>;
template <typename T>
inline constexpr bool IsBufferType = (Describe<T>().Options.Flags & TypeFlagBuffer) != 0;
template <typename T>
inline constexpr bool IsManagedType = (Describe<T>().Options.Flags & TypeFlagManaged) != 0;
template <typename T>
inline constexpr bool IsEnableableType = (Describe<T>().Options.Flags & TypeFlagEnableable) != 0;

}  // namespace bm

// Declares the description of a type. Place it in the namespace that holds the type (for a nested
// type, the namespace of its outermost class), after the type's definition:
//   BM_COMPONENT(Health, BM_FIELD(MaxHealth), BM_FIELD(CurrentHealth, bm::Quantize(100)));
//   BM_COMPONENT(MoveToClientWorld);                        // a tag
//   BM_COMPONENT_EX(DelayedDespawn, bm::Enableable(), BM_FIELD(Timer), BM_FIELD(HasDisabledRendering));
//   BM_BUFFER(PlayerVisuals, BM_FIELD(PlayerVisual));      // a dynamic-buffer element
// List every field that holds an Entity: remapping only sees the listed ones.
#define BM_COMPONENT_EX(TYPE, OPTIONS, ...)                                                        \
    [[maybe_unused]] constexpr auto BmDescribe(::bm::detail::TypeTag<TYPE>) {                      \
        using BmSelf = TYPE;                                                                       \
        return ::bm::detail::MakeDescription<BmSelf>(#TYPE, OPTIONS __VA_OPT__(, ) __VA_ARGS__);   \
    }                                                                                              \
    static_assert(true)

#define BM_COMPONENT(TYPE, ...) BM_COMPONENT_EX(TYPE, ::bm::TypeOptions{} __VA_OPT__(, ) __VA_ARGS__)
#define BM_ENABLEABLE_COMPONENT(TYPE, ...) BM_COMPONENT_EX(TYPE, ::bm::Enableable() __VA_OPT__(, ) __VA_ARGS__)
#define BM_CLEANUP_COMPONENT(TYPE, ...) BM_COMPONENT_EX(TYPE, ::bm::Cleanup() __VA_OPT__(, ) __VA_ARGS__)
#define BM_BUFFER(TYPE, ...) BM_COMPONENT_EX(TYPE, ::bm::Buffer() __VA_OPT__(, ) __VA_ARGS__)
// A class object owned by the world (not trivially copyable, not replicated, no fields).
#define BM_MANAGED_COMPONENT(TYPE) BM_COMPONENT_EX(TYPE, ::bm::Managed())
// A plain struct used as a nested field of components.
#define BM_STRUCT(TYPE, ...) BM_COMPONENT(TYPE __VA_OPT__(, ) __VA_ARGS__)

#define BM_FIELD(NAME, ...) \
    ::bm::detail::MakeField<decltype(BmSelf::NAME)>(#NAME, offsetof(BmSelf, NAME) __VA_OPT__(, ) __VA_ARGS__)
