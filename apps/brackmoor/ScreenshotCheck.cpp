// Checks a windowed client's screenshots of a local host's match with three bots, seen from behind
// its own character: one picture must show the sky along the top, the map filling the lower half,
// the own character in the middle and the three bots by their shirts, and one (the same or
// another) a tracer. Each picture's line says what it shows; "everything" when it shows it all.
//   brackmoor-screenshot-check <png>...
#include <stb_image.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Rgb {
    float r, g, b;
    float Max() const { return std::max({r, g, b}); }
    float Min() const { return std::min({r, g, b}); }
    float Saturation() const { return Max() > 0.0f ? (Max() - Min()) / Max() : 0.0f; }
    // Degrees, 0 red, 120 green, 240 blue.
    float Hue() const {
        const float range = Max() - Min();
        if (range <= 0.0f) return 0.0f;
        float hue = Max() == r ? (g - b) / range : Max() == g ? 2.0f + (b - r) / range : 4.0f + (r - g) / range;
        hue *= 60.0f;
        return hue < 0.0f ? hue + 360.0f : hue;
    }
};

// Blue over red and at least as blue as green: the sky, not a green or teal shirt.
bool IsSky(const Rgb& c) { return c.b > c.r + 0.08f && c.b >= c.g && c.b > 0.25f; }
bool IsMap(const Rgb& c) { return !IsSky(c) && c.Max() > 0.05f && c.Saturation() < 0.6f; }
bool IsCharacter(const Rgb& c) { return c.Saturation() >= 0.6f && c.Max() > 0.25f && !IsSky(c); }

// The shirts of looks 10, 11 and 12, which a host's first three bots wear, by hue; saturated
// enough to stand apart from the grass (about 90 degrees, saturation under 0.55) even in shade.
struct Shirt {
    const char* name;
    float fromHue, toHue;
};
constexpr std::array<Shirt, 3> kBotShirts = {{{"yellow", 55.0f, 76.0f}, {"spring green", 138.0f, 164.0f}, {"purple", 268.0f, 300.0f}}};
bool IsShirt(const Rgb& c, const Shirt& shirt) {
    if (c.Saturation() < 0.6f || c.Max() < 0.1f) return false;
    const float hue = c.Hue();
    return hue >= shirt.fromHue && hue <= shirt.toHue;
}

// A tracer is drawn additively in pale yellow: red and green near full, blue well below them yet
// above the sunlit yellow shirt's. The brightest skin keeps its blue within 0.2 of its green.
bool IsTracer(const Rgb& c) {
    return c.r >= 0.92f && c.g >= 0.92f && c.b >= 0.35f && c.b <= std::min(c.r, c.g) - 0.2f;
}

constexpr long kShirtPixels = 25;
constexpr long kTracerPixels = 3;

struct Verdict {
    bool readable = false, scene = false, tracer = false;
    std::string missing;
};

Verdict Check(const char* file) {
    Verdict verdict;
    int width = 0, height = 0, channels = 0;
    unsigned char* pixels = stbi_load(file, &width, &height, &channels, 3);
    if (pixels == nullptr || width < 64 || height < 64) {
        if (pixels != nullptr) stbi_image_free(pixels);
        std::printf("%s: not a picture\n", file);
        return verdict;
    }
    verdict.readable = true;
    const auto at = [&](int x, int y) {
        const unsigned char* p = pixels + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
        return Rgb{p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f};
    };
    long sky = 0, top = 0, map = 0, lower = 0, centred = 0, tracer = 0;
    std::array<long, kBotShirts.size()> shirts{};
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
            if (x >= 2 * width / 5 && x < 3 * width / 5 && y >= 2 * height / 5 && y < 4 * height / 5) centred += IsCharacter(c);
            for (size_t i = 0; i < kBotShirts.size(); ++i) shirts[i] += IsShirt(c, kBotShirts[i]);
            tracer += IsTracer(c);
        }
    }
    stbi_image_free(pixels);

    const auto expect = [&](bool condition, const std::string& what) {
        if (!condition) verdict.missing += (verdict.missing.empty() ? "" : ", ") + what;
    };
    expect(maxLuma - minLuma > 0.2f, "blank");
    expect(sky * 2 > top, "no sky along the top");
    expect(map * 10 > lower * 3, "too little map");
    // A camera left at the world origin shows no character there.
    expect(centred >= 400, "own character not in the middle");
    for (size_t i = 0; i < kBotShirts.size(); ++i) expect(shirts[i] >= kShirtPixels, std::string("no ") + kBotShirts[i].name + " bot");
    verdict.scene = verdict.missing.empty();
    verdict.tracer = tracer >= kTracerPixels;
    const std::string shows = verdict.scene && verdict.tracer ? "everything"
                              : verdict.scene                 ? "the scene and the bots"
                              : verdict.tracer                ? "a tracer; " + verdict.missing
                                                              : verdict.missing;
    std::printf("%s %dx%d: luma %.2f..%.2f, sky %.0f%%, map %.0f%%, own %ld, shirts %ld/%ld/%ld, tracer %ld: %s\n", file, width, height,
                minLuma, maxLuma, 100.0 * static_cast<double>(sky) / static_cast<double>(top),
                100.0 * static_cast<double>(map) / static_cast<double>(lower), centred, shirts[0], shirts[1], shirts[2], tracer,
                shows.c_str());
    return verdict;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: brackmoor-screenshot-check <png>...\n");
        return 2;
    }
    int readable = 0, scenes = 0, tracers = 0;
    for (int i = 1; i < argc; ++i) {
        const Verdict verdict = Check(argv[i]);
        readable += verdict.readable;
        scenes += verdict.scene;
        tracers += verdict.tracer;
    }
    std::printf("of %d pictures, %d show the scene and the three bots, %d a tracer\n", argc - 1, scenes, tracers);
    if (readable == 0) std::fprintf(stderr, "FAIL: no picture could be read\n");
    else if (scenes == 0) std::fprintf(stderr, "FAIL: no picture shows the sky, the map, the own character and the three bots\n");
    else if (tracers == 0) std::fprintf(stderr, "FAIL: no picture shows a tracer\n");
    return scenes > 0 && tracers > 0 ? 0 : 1;
}
