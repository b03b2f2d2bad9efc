// Checks a windowed client's screenshot of a match seen from behind its own character: not blank,
// sky along the top, the map filling the lower half, and that character (its look's saturated
// colours) in the middle of the picture, where the orbit camera keeps it.
//   brackmoor-screenshot-check <png>
#include <stb_image.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

struct Rgb {
    float r, g, b;
    float Max() const { return std::max({r, g, b}); }
    float Min() const { return std::min({r, g, b}); }
    float Saturation() const { return Max() > 0.0f ? (Max() - Min()) / Max() : 0.0f; }
};

// Blue over red and at least as blue as green: the sky, not a green or teal shirt.
bool IsSky(const Rgb& c) { return c.b > c.r + 0.08f && c.b >= c.g && c.b > 0.25f; }
bool IsMap(const Rgb& c) { return !IsSky(c) && c.Max() > 0.05f && c.Saturation() < 0.6f; }
bool IsCharacter(const Rgb& c) { return c.Saturation() >= 0.6f && c.Max() > 0.25f && !IsSky(c); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: brackmoor-screenshot-check <png>\n");
        return 2;
    }
    int width = 0, height = 0, channels = 0;
    unsigned char* pixels = stbi_load(argv[1], &width, &height, &channels, 3);
    if (pixels == nullptr || width < 64 || height < 64) {
        std::fprintf(stderr, "FAIL: cannot read a picture from '%s'\n", argv[1]);
        return 1;
    }
    const auto at = [&](int x, int y) {
        const unsigned char* p = pixels + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
        return Rgb{p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f};
    };
    long sky = 0, top = 0, map = 0, lower = 0, characters = 0, centred = 0;
    float minLuma = 1.0f, maxLuma = 0.0f;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgb c = at(x, y);
            const float luma = 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
            minLuma = std::min(minLuma, luma);
            maxLuma = std::max(maxLuma, luma);
            if (y < height / 10) {
                ++top;
                sky += IsSky(c);
            }
            if (y >= height / 2) {
                ++lower;
                map += IsMap(c);
            }
            if (y >= height / 5) characters += IsCharacter(c);
            if (x >= 2 * width / 5 && x < 3 * width / 5 && y >= 2 * height / 5 && y < 4 * height / 5) centred += IsCharacter(c);
        }
    }
    stbi_image_free(pixels);
    std::printf("picture %dx%d: luma %.2f..%.2f, sky %.0f%% of the top tenth, map %.0f%% of the lower half, %ld character pixels, %ld of them in the middle\n",
                width, height, minLuma, maxLuma, 100.0 * static_cast<double>(sky) / static_cast<double>(top),
                100.0 * static_cast<double>(map) / static_cast<double>(lower), characters, centred);
    bool ok = true;
    const auto expect = [&](bool condition, const char* what) {
        if (!condition) std::fprintf(stderr, "FAIL: %s\n", what);
        ok = ok && condition;
    };
    expect(maxLuma - minLuma > 0.2f, "the picture is blank");
    expect(sky * 2 > top, "no sky along the top");
    expect(map * 10 > lower * 3, "too little of the map in the lower half");
    expect(characters >= 40, "no character in sight");
    // A camera left at the world origin shows no character there.
    expect(centred >= 400, "the local character is not in the middle of the picture");
    return ok ? 0 : 1;
}
