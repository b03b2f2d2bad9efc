// Pixel access and PNG output through stb_image_write.
#include "engine/render/Image.h"

#include "engine/core/Log.h"

#include <stb_image_write.h>

namespace bm {

// Reads and writes single pixels by coordinate and saves a whole picture as PNG. Pixels lie row by
// row at four bytes each: with Width 10, pixel (3, 2) starts at byte (2 * 10 + 3) * 4 = 92.
std::array<uint8_t, 4> Image::Pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= Width || y >= Height) return {0, 0, 0, 0};
    const size_t i = (static_cast<size_t>(y) * Width + x) * 4;
    return {Pixels[i], Pixels[i + 1], Pixels[i + 2], Pixels[i + 3]};
}

void Image::SetPixel(int x, int y, const std::array<uint8_t, 4>& rgba) {
    if (x < 0 || y < 0 || x >= Width || y >= Height) return;
    const size_t i = (static_cast<size_t>(y) * Width + x) * 4;
    for (size_t c = 0; c < 4; ++c) Pixels[i + c] = rgba[c];
}

bool WritePng(const Image& image, const std::filesystem::path& path) {
    // The fields are public and can disagree; the size test keeps stb from reading past the
    // buffer.
    if (image.Empty() || image.Pixels.size() != static_cast<size_t>(image.Width) * image.Height * 4) {
        Log::Error("[Render] Cannot write an empty picture to {0}", path.string());
        return false;
    }
    // With ec a folder that cannot be made does not throw; it shows as a failed write below.
    std::error_code ec;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    if (stbi_write_png(path.string().c_str(), image.Width, image.Height, 4, image.Pixels.data(), image.Width * 4) == 0) {
        Log::Error("[Render] Could not write {0}", path.string());
        return false;
    }
    return true;
}

}  // namespace bm
