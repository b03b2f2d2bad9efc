// Dynamic buffers: a per-entity array of elements stored inline in the chunk up to the type's
// inline capacity, then on the heap. Indexing is range-checked in checked (BM_CHECKED) builds.
#pragma once

#include "engine/ecs/TypeRegistry.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#ifndef BM_CHECKED
#define BM_CHECKED 0
#endif

namespace bm {

namespace detail {
[[noreturn]] void CheckFailed(const char* what, long long index, long long length);
}

// The part of a buffer that lives in the chunk; the inline elements follow it directly.
struct BufferHeader {
    uint8_t* Heap = nullptr;
    int32_t Length = 0;
    int32_t Capacity = 0;

    uint8_t* Data() { return Heap ? Heap : reinterpret_cast<uint8_t*>(this + 1); }
    const uint8_t* Data() const { return Heap ? Heap : reinterpret_cast<const uint8_t*>(this + 1); }

    static void Initialize(BufferHeader* header, int32_t inlineCapacity) {
        header->Heap = nullptr;
        header->Length = 0;
        header->Capacity = inlineCapacity;
    }
    // Frees the heap block, if any; the header is left empty at its inline capacity.
    static void Release(BufferHeader* header, int32_t inlineCapacity) {
        std::free(header->Heap);
        Initialize(header, inlineCapacity);
    }
    static void Reserve(BufferHeader* header, int32_t capacity, uint32_t elementSize) {
        if (capacity <= header->Capacity) return;
        int32_t newCapacity = header->Capacity * 2;
        if (newCapacity < capacity) newCapacity = capacity;
        auto* block = static_cast<uint8_t*>(std::malloc(size_t(newCapacity) * elementSize));
        if (!block) std::abort();
        std::memcpy(block, header->Data(), size_t(header->Length) * elementSize);
        std::free(header->Heap);
        header->Heap = block;
        header->Capacity = newCapacity;
    }
    // Makes `dst` (uninitialised storage) an independent copy of `src`.
    static void CloneInto(BufferHeader* dst, const BufferHeader* src, uint32_t elementSize, int32_t inlineCapacity) {
        Initialize(dst, inlineCapacity);
        Reserve(dst, src->Length, elementSize);
        std::memcpy(dst->Data(), src->Data(), size_t(src->Length) * elementSize);
        dst->Length = src->Length;
    }
};
static_assert(sizeof(BufferHeader) == 16);

template <typename T>
class DynamicBuffer {
public:
    DynamicBuffer() = default;
    explicit DynamicBuffer(BufferHeader* header) : header_(header) {}

    bool IsCreated() const { return header_ != nullptr; }
    int Length() const { return header_->Length; }
    int Capacity() const { return header_->Capacity; }
    bool IsEmpty() const { return header_->Length == 0; }

    T& operator[](int index) {
        Check(index);
        return Data()[index];
    }
    const T& operator[](int index) const {
        Check(index);
        return Data()[index];
    }

    // `value` may be an element of this buffer (Add(buffer[0])): it is copied before the buffer
    // grows, since growing frees the storage it lives in.
    int Add(const T& value) {
        const T copy = value;
        const int index = header_->Length;
        BufferHeader::Reserve(header_, index + 1, sizeof(T));
        std::memcpy(static_cast<void*>(Data() + index), &copy, sizeof(T));
        header_->Length = index + 1;
        return index;
    }
    // `values` may lie in this buffer.
    void AddRange(std::span<const T> values) {
        const int length = header_->Length;
        const T* data = Data();
        const bool own = !values.empty() && values.data() >= data && values.data() < data + length;
        const size_t from = own ? size_t(values.data() - data) : 0;
        BufferHeader::Reserve(header_, length + int(values.size()), sizeof(T));
        const T* source = own ? Data() + from : values.data();
        if (!values.empty()) std::memcpy(static_cast<void*>(Data() + length), source, values.size_bytes());
        header_->Length = length + int(values.size());
    }
    void Insert(int index, const T& value) {
        CheckInsert(index);
        const T copy = value;
        BufferHeader::Reserve(header_, header_->Length + 1, sizeof(T));
        T* data = Data();
        std::memmove(static_cast<void*>(data + index + 1), data + index, size_t(header_->Length - index) * sizeof(T));
        std::memcpy(static_cast<void*>(data + index), &copy, sizeof(T));
        ++header_->Length;
    }
    // Keeps the order of the remaining elements.
    void RemoveAt(int index) {
        Check(index);
        T* data = Data();
        std::memmove(static_cast<void*>(data + index), data + index + 1, size_t(header_->Length - index - 1) * sizeof(T));
        --header_->Length;
    }
    // O(1): the last element takes the removed one's place.
    void RemoveAtSwapBack(int index) {
        Check(index);
        T* data = Data();
        const int last = header_->Length - 1;
        if (index != last) std::memcpy(static_cast<void*>(data + index), data + last, sizeof(T));
        header_->Length = last;
    }
    void Clear() { header_->Length = 0; }
    // New elements are zeroed.
    void Resize(int length) {
        if (length < 0) length = 0;
        BufferHeader::Reserve(header_, length, sizeof(T));
        if (length > header_->Length) {
            std::memset(static_cast<void*>(Data() + header_->Length), 0, size_t(length - header_->Length) * sizeof(T));
        }
        header_->Length = length;
    }
    void Reserve(int capacity) { BufferHeader::Reserve(header_, capacity, sizeof(T)); }
    void CopyFrom(std::span<const T> values) {
        Clear();
        AddRange(values);
    }

    T* begin() { return Data(); }
    T* end() { return Data() + header_->Length; }
    const T* begin() const { return Data(); }
    const T* end() const { return Data() + header_->Length; }
    std::span<T> AsSpan() { return std::span<T>(Data(), size_t(header_->Length)); }
    std::span<const T> AsSpan() const { return std::span<const T>(Data(), size_t(header_->Length)); }

private:
    T* Data() const { return reinterpret_cast<T*>(header_->Data()); }
    void Check([[maybe_unused]] int index) const {
#if BM_CHECKED
        if (index < 0 || index >= header_->Length) detail::CheckFailed("DynamicBuffer index", index, header_->Length);
#endif
    }
    void CheckInsert([[maybe_unused]] int index) const {
#if BM_CHECKED
        if (index < 0 || index > header_->Length) detail::CheckFailed("DynamicBuffer insert index", index, header_->Length);
#endif
    }

    BufferHeader* header_ = nullptr;
};

}  // namespace bm
