// Makes InputBufferData<T> a dynamic-buffer element of the entity world for any described input
// type T, and gives the fixed-size ring view of such a buffer.
#pragma once

#include "engine/ecs/DynamicBuffer.h"
#include "engine/ecs/SystemBase.h"
#include "engine/ecs/TypeRegistry.h"
#include "engine/net/InputBufferData.h"

#include <cstddef>
#include <span>

namespace bm {

template <typename T>
constexpr auto BmDescribe(detail::TypeTag<InputBufferData<T>>) {
    using Self = InputBufferData<T>;
    return detail::MakeDescription<Self>(detail::RawTypeName<Self>(), Buffer(),
                                         detail::MakeField<NetworkTick>("Tick", offsetof(Self, Tick)),
                                         detail::MakeField<T>("InternalInput", offsetof(Self, InternalInput)));
}

// The buffer as a ring of InputBufferCapacity slots (grown once, new slots invalid).
template <typename T>
std::span<InputBufferData<T>> InputRing(DynamicBuffer<InputBufferData<T>> buffer) {
    if (buffer.Length() != static_cast<int>(InputBufferCapacity)) buffer.Resize(static_cast<int>(InputBufferCapacity));
    return buffer.AsSpan();
}

}  // namespace bm
