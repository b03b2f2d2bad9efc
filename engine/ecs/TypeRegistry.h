// The process-wide table of component types. A type is registered lazily, the first time
// TypeIndexOf<T>() is asked for it (no static initialisers); modules may also register their types
// up front with RegisterComponents<...>() so that indices follow a fixed order.
#pragma once

#include "engine/ecs/TypeDescription.h"

#include <atomic>
#include <cstring>
#include <cstdint>
#include <mutex>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bm {

using TypeIndex = int;
inline constexpr TypeIndex kInvalidType = -1;

// Everything the world needs to store, copy and remap a type without knowing it statically.
struct TypeInfo {
    TypeIndex Index = kInvalidType;
    // The declared name, as logs, dumps and the netcode's type hashes use it. Two types in different
    // namespaces may share it, so the registry tells types apart by QualifiedName.
    std::string Name;
    std::string QualifiedName;  // namespaces included: the registry's key
    uint64_t StableHash = 0;  // FNV-1a of Name: the same in every process, unlike Index
    uint32_t Flags = TypeFlagNone;
    uint32_t NetFlags = 0;
    uint32_t TypeSize = 0;     // sizeof(T): component or buffer element (0 for a tag)
    uint32_t TypeAlign = 1;
    uint32_t StorageSize = 0;  // bytes per entity in a chunk (buffer header + inline elements, pointer for managed)
    uint32_t BufferCapacity = 0;
    std::vector<FieldInfo> Fields;
    std::vector<uint32_t> EntityOffsets;  // every Entity inside one value, nested structs and arrays flattened
    std::vector<uint8_t> DefaultValue;    // the bytes of a value-initialised T (plain components)
    TypeIndexFn WriteGroupOf = nullptr;

    void* (*ManagedCreate)() = nullptr;
    void* (*ManagedClone)(const void*) = nullptr;
    void (*ManagedDestroy)(void*) = nullptr;

    bool IsTag() const { return TypeSize == 0 && !(Flags & (TypeFlagManaged | TypeFlagBuffer)); }
    bool IsBuffer() const { return (Flags & TypeFlagBuffer) != 0; }
    bool IsEnableable() const { return (Flags & TypeFlagEnableable) != 0; }
    bool IsCleanup() const { return (Flags & TypeFlagCleanup) != 0; }
    bool IsManaged() const { return (Flags & TypeFlagManaged) != 0; }
    bool HasEntityRefs() const { return !EntityOffsets.empty(); }
};

class TypeRegistry {
public:
    static constexpr int kMaxTypes = 4096;

    static TypeRegistry& Instance();

    // Adds a type or returns the index it already has (matched by qualified name). A second type
    // under a qualified name already taken with another layout (two types in anonymous
    // namespaces, say) would share storage with the first: that is logged and aborts.
    TypeIndex Register(TypeInfo info);

    const TypeInfo& Get(TypeIndex index) const { return *types_[index]; }
    int Count() const { return count_.load(std::memory_order_acquire); }
    // By qualified name, or by declared name when exactly one type has it; kInvalidType otherwise.
    TypeIndex Find(std::string_view name) const;
    // kInvalidType when no type, or more than one, has that stable hash.
    TypeIndex FindByHash(uint64_t stableHash) const;

private:
    TypeRegistry() = default;
    mutable std::mutex mutex_;
    // Fixed capacity so that readers never see a reallocation.
    TypeInfo* types_[kMaxTypes] = {};
    std::atomic<int> count_{0};
};

uint64_t StableTypeHash(std::string_view name);

// Collects every Entity offset of a described layout, recursing into nested structs and arrays.
void CollectEntityOffsets(std::span<const FieldInfo> fields, uint32_t base, std::vector<uint32_t>& out);

namespace detail {

uint32_t BufferStorageSize(uint32_t elementSize, uint32_t elementAlign, uint32_t& capacity);

template <typename T>
TypeInfo MakeTypeInfo() {
    constexpr const auto& d = Describe<T>();
    TypeInfo info;
    info.Name = std::string(d.Name);
    info.QualifiedName = std::string(RawTypeName<T>());
    info.StableHash = StableTypeHash(d.Name);
    info.Flags = d.Options.Flags;
    info.NetFlags = d.Options.NetFlags;
    info.WriteGroupOf = d.Options.WriteGroupOf;
    info.TypeSize = d.Size;
    info.TypeAlign = d.Align;
    info.Fields.assign(d.Fields.begin(), d.Fields.end());
    CollectEntityOffsets(info.Fields, 0, info.EntityOffsets);
    if constexpr (IsManagedType<T>) {
        info.StorageSize = sizeof(void*);
        info.ManagedCreate = []() -> void* { return new T(); };
        if constexpr (std::is_copy_constructible_v<T>) {
            info.ManagedClone = [](const void* p) -> void* { return new T(*static_cast<const T*>(p)); };
        }
        info.ManagedDestroy = [](void* p) { delete static_cast<T*>(p); };
    } else if constexpr (IsBufferType<T>) {
        info.BufferCapacity = d.Options.BufferCapacity;
        info.StorageSize = BufferStorageSize(d.Size, d.Align, info.BufferCapacity);
    } else {
        static_assert(alignof(T) <= 16, "components are aligned to at most 16 bytes in chunks");
        info.StorageSize = d.Size;
        if constexpr (!std::is_empty_v<T>) {
            info.DefaultValue.resize(sizeof(T));
            if constexpr (std::is_default_constructible_v<T>) {
                const T value{};
                std::memcpy(info.DefaultValue.data(), &value, sizeof(T));
            }
        }
    }
    return info;
}

}  // namespace detail

namespace detail {
// Out of line, so that TypeIndexOf itself inlines to a guard test and a load.
template <typename T>
[[gnu::noinline]] TypeIndex RegisterType() {
    return TypeRegistry::Instance().Register(MakeTypeInfo<std::remove_cv_t<T>>());
}
}  // namespace detail

// The index of T, registering it on first use.
template <typename T>
inline TypeIndex TypeIndexOf() {
    static const TypeIndex index = detail::RegisterType<T>();
    return index;
}

template <typename T>
const TypeInfo& TypeInfoOf() {
    return TypeRegistry::Instance().Get(TypeIndexOf<T>());
}

// Registers types in the order given; a module's Register...Components function calls this.
template <typename... T>
void RegisterComponents() {
    (TypeIndexOf<T>(), ...);
}

template <typename Target>
constexpr TypeOptions WriteGroup() {
    return TypeOptions{0, 0, 0, &TypeIndexOf<Target>};
}

}  // namespace bm
