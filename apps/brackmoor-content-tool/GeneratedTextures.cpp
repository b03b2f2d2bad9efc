// Procedural textures written as PNG: hashed value noise for ground and asphalt, a plastered wall
// with rows of windows for buildings.
#include "apps/brackmoor-content-tool/GeneratedTextures.h"

#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace bm::contenttool {

namespace {

// Octaves uses up to 64 cells and needs each cell count to divide this size evenly for simple
// lattice steps. Wall also cuts its window grid from it.
constexpr int kSize = 128;

// A repeatable pseudo-random value in [0, 1) for a lattice point.
float Hash(int x, int y, uint32_t seed) {
    // The arithmetic is unsigned, so negative coordinates and overflow wrap in a defined way.
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    // 24 bits fit a float exactly, so the result can't round up to 1.
    return static_cast<float>(h & 0xffffffu) / 16777216.0f;
}

// Smooth noise that wraps every `period` cells, so the texture tiles.
float Noise(float x, float y, int period, uint32_t seed) {
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
    // The double modulo also wraps negative cells: with period 8, both -1 and 7 read cell 7, and 8
    // reads cell 0.
    const auto at = [&](int i, int j) { return Hash(((i % period) + period) % period, ((j % period) + period) % period, seed); };
    // Smoothstep weights have zero slope at the lattice points, which hides creases between cells.
    const float sx = fx * fx * (3.0f - 2.0f * fx), sy = fy * fy * (3.0f - 2.0f * fy);
    const float top = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
    const float bottom = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
    return top + (bottom - top) * sy;
}

// Sums four noise layers of 8, 16, 32 and 64 cells, each with half the weight of the one before
// and its own seed. Texel 128 would land on cell 8 of the first layer, which wraps to cell 0, so
// the edges meet.
float Octaves(int x, int y, uint32_t seed) {
    float value = 0.0f, weight = 0.5f;
    for (int octave = 0, cells = 8; octave < 4; ++octave, cells *= 2, weight *= 0.5f) {
        const float scale = static_cast<float>(cells) / kSize;
        value += weight * Noise(static_cast<float>(x) * scale, static_cast<float>(y) * scale, cells, seed + static_cast<uint32_t>(octave));
    }
    // The weights 0.5, 0.25, 0.125 and 0.0625 add up to 0.9375; dividing by that brings the range
    // back to 0 to 1.
    return value / 0.9375f;
}

std::string Png(const std::function<float(int, int)>& shade) {
    std::vector<uint8_t> pixels(static_cast<size_t>(kSize) * kSize * 3);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const float v = std::clamp(shade(x, y), 0.0f, 1.0f);
            const auto byte = static_cast<uint8_t>(std::lround(v * 255.0f));
            const size_t i = (static_cast<size_t>(y) * kSize + static_cast<size_t>(x)) * 3;
            pixels[i] = pixels[i + 1] = pixels[i + 2] = byte;
        }
    }
    std::string bytes;
    // The callback can't capture because stb takes a plain function pointer, so the string travels
    // through the context argument. Appending keeps the bytes whole if the encoder delivers them
    // in pieces.
    stbi_write_png_to_func(
        [](void* context, void* data, int size) { static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size)); },
        &bytes, kSize, kSize, 3, pixels.data(), kSize * 3);
    return bytes;
}

float Ground(int x, int y) { return 0.78f + 0.22f * Octaves(x, y, 11u); }

// About 7 percent of texels are stones. The sum can reach about 1.02, which Png clamps.
float Road(int x, int y) {
    const float grain = Hash(x, y, 23u) > 0.93f ? 0.12f : 0.0f;  // the asphalt's light stones
    return 0.72f + 0.18f * Octaves(x, y, 29u) + grain;
}

float Wall(int x, int y) {
    // Three columns and four rows of windows, with a plain band along the foot of the wall.
    const float plaster = 0.86f + 0.1f * Octaves(x, y, 37u);
    // Cells are 42 by 32 texels. Three columns fill 126 texels, and the last two start another
    // cell whose cellX of 0 and 1 is plain plaster.
    const int cellX = x % (kSize / 3), cellY = y % (kSize / 4);
    // A window spans cellX 9 to 33 and cellY 8 to 22, its outer texels forming the frame. The y <
    // 96 test leaves the fourth row bare.
    const bool window = cellX > 8 && cellX < kSize / 3 - 8 && cellY > 7 && cellY < kSize / 4 - 9 && y < kSize - kSize / 4;
    if (!window) return plaster;
    const bool frame = cellX == 9 || cellX == kSize / 3 - 9 || cellY == 8 || cellY == kSize / 4 - 10;
    return frame ? 0.95f : 0.28f + 0.08f * Hash(x / 8, y / 8, 41u);
}

}  // namespace

// The seeds are fixed constants, so repeated runs draw the same pixels.
GeneratedFiles GenerateTextures() {
    GeneratedFiles files;
    files["textures/Ground.png"] = Png(Ground);
    files["textures/Road.png"] = Png(Road);
    files["textures/Wall.png"] = Png(Wall);
    return files;
}

}  // namespace bm::contenttool
