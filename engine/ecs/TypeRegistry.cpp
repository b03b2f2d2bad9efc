// The process-wide component type table and the helpers that turn descriptions into layouts.
#include "engine/ecs/TypeRegistry.h"

#include "engine/core/Log.h"

#include <cstdlib>

namespace bm {

// Turns type descriptions into runtime layouts and keeps them in one process-wide table. Register
// runs under a mutex and either finds a type by qualified name or appends a heap copy, whose
// position becomes its index. Entries are not removed or moved here, so an index and a TypeInfo
// reference stay usable. Lookups take no lock: they read the published count and scan the entries
// below it. The helpers at the end compute entity offsets and buffer sizes for the descriptions
// being registered.
std::string_view FieldKindName(FieldKind kind) {
    switch (kind) {
        case FieldKind::Bool: return "bool";
        case FieldKind::Int8: return "int8";
        case FieldKind::Int16: return "int16";
        case FieldKind::Int32: return "int32";
        case FieldKind::Int64: return "int64";
        case FieldKind::UInt8: return "uint8";
        case FieldKind::UInt16: return "uint16";
        case FieldKind::UInt32: return "uint32";
        case FieldKind::UInt64: return "uint64";
        case FieldKind::Float: return "float";
        case FieldKind::Double: return "double";
        case FieldKind::Float2: return "float2";
        case FieldKind::Float3: return "float3";
        case FieldKind::Float4: return "float4";
        case FieldKind::Quaternion: return "quaternion";
        case FieldKind::Entity: return "Entity";
        case FieldKind::FixedString: return "FixedString";
        case FieldKind::Struct: return "struct";
        case FieldKind::Bytes: return "bytes";
    }
    return "?";
}

TypeRegistry& TypeRegistry::Instance() {
    static TypeRegistry registry;
    return registry;
}

namespace {

bool SameFields(std::span<const FieldInfo> a, std::span<const FieldInfo> b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].Name != b[i].Name || a[i].Offset != b[i].Offset || a[i].Size != b[i].Size || a[i].Count != b[i].Count ||
            a[i].Kind != b[i].Kind)
            return false;
    }
    return true;
}

// Names, net flags and default bytes are not compared; what matters here is that both types can
// share one storage layout.
bool SameLayout(const TypeInfo& a, const TypeInfo& b) {
    return a.Flags == b.Flags && a.TypeSize == b.TypeSize && a.TypeAlign == b.TypeAlign && a.StorageSize == b.StorageSize &&
           a.BufferCapacity == b.BufferCapacity && SameFields(a.Fields, b.Fields);
}

}  // namespace

TypeIndex TypeRegistry::Register(TypeInfo info) {
    // The qualified name is the key, so an info that carries only a declared name is keyed by
    // that.
    if (info.QualifiedName.empty()) info.QualifiedName = info.Name;
    std::lock_guard lock(mutex_);
    // Relaxed is enough here because count_ is only written under the mutex held above.
    const int count = count_.load(std::memory_order_relaxed);
    for (int i = 0; i < count; ++i) {
        const TypeInfo& known = *types_[i];
        if (known.QualifiedName != info.QualifiedName) continue;
        if (!SameLayout(known, info)) {
            Log::Error("[ECS] Two component types are both called {0} ({1} and {2} bytes, or other fields); "
                       "they would share one storage layout, rename one of them",
                       info.QualifiedName, known.TypeSize, info.TypeSize);
            std::abort();
        }
        // The type is already known: the passed info is dropped and the first registration stays
        // as it is.
        return i;
    }
    if (count >= kMaxTypes) {
        Log::Error("[ECS] Too many component types (limit {0}) registering {1}", kMaxTypes, info.QualifiedName);
        std::abort();
    }
    info.Index = count;
    types_[count] = new TypeInfo(std::move(info));
    // Published last. The release store pairs with the acquire in Count(), so a reader that sees
    // the new count also sees the pointer and the finished TypeInfo.
    count_.store(count + 1, std::memory_order_release);
    return count;
}

// A qualified match wins at once, while declared names are counted over the whole table. With
// a::Health and b::Health registered, "Health" gives kInvalidType and "a::Health" still resolves.
TypeIndex TypeRegistry::Find(std::string_view name) const {
    const int count = Count();
    TypeIndex byName = kInvalidType;
    int named = 0;
    for (int i = 0; i < count; ++i) {
        if (types_[i]->QualifiedName == name) return i;
        if (types_[i]->Name == name) {
            byName = i;
            ++named;
        }
    }
    return named == 1 ? byName : kInvalidType;
}

TypeIndex TypeRegistry::FindByHash(uint64_t stableHash) const {
    const int count = Count();
    TypeIndex found = kInvalidType;
    for (int i = 0; i < count; ++i) {
        if (types_[i]->StableHash != stableHash) continue;
        // The scan goes on after the first hit so that a second type with the same hash makes the
        // answer ambiguous.
        if (found != kInvalidType) return kInvalidType;
        found = i;
    }
    return found;
}

uint64_t StableTypeHash(std::string_view name) {
    uint64_t hash = 1469598103934665603ull;
    for (const char c : name) {
        // The cast stops a negative char from sign-extending into the upper bits, so the result
        // doesn't depend on whether char is signed.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

void CollectEntityOffsets(std::span<const FieldInfo> fields, uint32_t base, std::vector<uint32_t>& out) {
    for (const FieldInfo& f : fields) {
        for (uint32_t i = 0; i < f.Count; ++i) {
            // For a nested struct of size 16 at offset 8 with Count 2 and an Entity at offset 4
            // inside it, the elements start at 8 and 24 and the collected offsets are 12 and 28.
            const uint32_t at = base + f.Offset + i * f.Size;
            if (f.Kind == FieldKind::Entity) {
                out.push_back(at);
            } else if (f.Kind == FieldKind::Struct && f.Nested) {
                CollectEntityOffsets(f.Nested(), at, out);
            }
        }
    }
}

namespace detail {

// capacity is in and out: 0 asks for the default and is replaced by the count chosen. A 12-byte
// element gets 128 / 12 = 10 slots, so 16 + 120 = 136 bytes, rounded up to 144. An element over
// 128 bytes still gets one slot.
uint32_t BufferStorageSize(uint32_t elementSize, uint32_t elementAlign, uint32_t& capacity) {
    (void)elementAlign;
    if (capacity == 0) {
        capacity = elementSize == 0 ? 1 : (128u / elementSize > 0 ? 128u / elementSize : 1u);
    }
    // Header (16 bytes) then the inline elements, rounded to keep the next entity's header aligned.
    const uint32_t bytes = 16u + capacity * elementSize;
    return (bytes + 15u) & ~15u;
}

}  // namespace detail

}  // namespace bm
