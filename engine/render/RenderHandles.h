// Handles of GPU resources owned by the Renderer. The zero handle means none (for a texture: a
// plain white one).
#pragma once

#include <cstdint>

namespace bm {

struct MeshHandle {
    uint32_t Id = 0;
    explicit operator bool() const { return Id != 0; }
    friend bool operator==(MeshHandle, MeshHandle) = default;
};

struct MaterialHandle {
    uint32_t Id = 0;
    explicit operator bool() const { return Id != 0; }
    friend bool operator==(MaterialHandle, MaterialHandle) = default;
};

struct TextureHandle {
    uint32_t Id = 0;
    explicit operator bool() const { return Id != 0; }
    friend bool operator==(TextureHandle, TextureHandle) = default;
};

}  // namespace bm
