// An RGBA8 picture on the CPU (top row first): screenshots, font atlases, generated textures.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace bm {

struct Image {
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Pixels;  // Width * Height * 4 bytes

    Image() = default;
    Image(int width, int height) : Width(width), Height(height), Pixels(static_cast<size_t>(width) * height * 4, 0) {}

    bool Empty() const { return Width <= 0 || Height <= 0; }
    // (0, 0, 0, 0) outside the picture.
    std::array<uint8_t, 4> Pixel(int x, int y) const;
    void SetPixel(int x, int y, const std::array<uint8_t, 4>& rgba);
};

// Writes a PNG; logs and returns false when the file cannot be written.
bool WritePng(const Image& image, const std::filesystem::path& path);

}  // namespace bm
