// Rasterising a navigation mesh into an RGB image: convex polygons fill as fans, edges and paths
// as lines, link and corner marks as squares.
#include "engine/nav/NavDebugImage.h"

#include "engine/core/Log.h"

#include <stb_image_write.h>

#include <algorithm>
#include <cmath>

namespace bm {
namespace {

// Draws in painter's order onto one in-memory pixel buffer, where later shapes overwrite earlier
// ones. WritePng first measures the mesh and the paths, because the canvas needs its size, origin
// and scale at construction. It then draws ground polygons, off-mesh links and paths in that
// order, and encodes the buffer last. World positions go through ToPixel, and shapes end in Put,
// which does the clipping.
class Canvas {
public:
    Canvas(int width, int height, float3 min, float scale)
        : width_(width), height_(height), min_(min), scale_(scale), pixels_(static_cast<size_t>(width * height * 3), 0) {
        for (size_t i = 0; i < pixels_.size(); i += 3) {
            pixels_[i] = 40;
            pixels_[i + 1] = 44;
            pixels_[i + 2] = 52;
        }
    }

    // Rows count downwards from the top of the image, so Z is subtracted from the height to make
    // it run up. With a scale of 10, a height of 100 and min_.z at 0, z = 3 lands on y = 70.
    float2 ToPixel(const float3& p) const {
        return float2((p.x - min_.x) * scale_, static_cast<float>(height_) - (p.z - min_.z) * scale_);
    }

    void Put(int x, int y, uint32_t rgb) {
        // The clipping lives here, so Line and Square may pass coordinates beyond the border.
        if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
        uint8_t* p = &pixels_[static_cast<size_t>((y * width_ + x) * 3)];
        p[0] = static_cast<uint8_t>(rgb >> 16);
        p[1] = static_cast<uint8_t>(rgb >> 8);
        p[2] = static_cast<uint8_t>(rgb);
    }

    // Tests each pixel centre in the clamped bounding box against the three edges. Dividing by the
    // signed area makes the weights positive inside for either winding, so callers need not order
    // the corners. Centres exactly on an edge count as inside, which leaves no gap between the
    // triangles of a fan.
    void FillTriangle(float2 a, float2 b, float2 c, uint32_t rgb) {
        const int x0 = std::max(0, static_cast<int>(std::floor(std::min({a.x, b.x, c.x}))));
        const int x1 = std::min(width_ - 1, static_cast<int>(std::ceil(std::max({a.x, b.x, c.x}))));
        const int y0 = std::max(0, static_cast<int>(std::floor(std::min({a.y, b.y, c.y}))));
        const int y1 = std::min(height_ - 1, static_cast<int>(std::ceil(std::max({a.y, b.y, c.y}))));
        const auto edge = [](float2 p, float2 q, float2 r) { return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x); };
        const float area = edge(a, b, c);
        // A triangle without area covers nothing, and the weights below would divide by zero.
        if (area == 0.0f) return;
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                const float2 p(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
                const float w0 = edge(b, c, p) / area, w1 = edge(c, a, p) / area, w2 = edge(a, b, p) / area;
                if (w0 >= 0.0f && w1 >= 0.0f && w2 >= 0.0f) Put(x, y, rgb);
            }
        }
    }

    // Takes one step per pixel along the longer axis, so neighbouring stamps leave no holes. From
    // (0, 0) to (10, 4) that is 10 steps, each moving 1 in x and 0.4 in y. At least one step is
    // taken, so a line of zero length still marks its point and the division by steps is valid.
    void Line(float2 a, float2 b, uint32_t rgb, int thickness = 1) {
        const float length = std::max(std::abs(b.x - a.x), std::abs(b.y - a.y));
        const int steps = std::max(1, static_cast<int>(std::ceil(length)));
        for (int i = 0; i <= steps; ++i) {
            const float2 p = a + (b - a) * (static_cast<float>(i) / static_cast<float>(steps));
            Square(p, thickness / 2, rgb);
        }
    }

    void Square(float2 at, int halfSize, uint32_t rgb) {
        const int cx = static_cast<int>(std::floor(at.x)), cy = static_cast<int>(std::floor(at.y));
        for (int y = cy - halfSize; y <= cy + halfSize; ++y)
            for (int x = cx - halfSize; x <= cx + halfSize; ++x) Put(x, y, rgb);
    }

    bool Write(const std::string& path) const {
        return stbi_write_png(path.c_str(), width_, height_, 3, pixels_.data(), width_ * 3) != 0;
    }

private:
    int width_;
    int height_;
    float3 min_;
    float scale_;
    std::vector<uint8_t> pixels_;
};

bool IsDrawable(const float3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Maps the height to 0..1 within the range and blends each colour channel by it. A flat range
// gives 0, the low colour, instead of a division by zero.
uint32_t HeightShade(float height, float minY, float maxY) {
    const float t = maxY > minY ? std::clamp((height - minY) / (maxY - minY), 0.0f, 1.0f) : 0.0f;
    // Low ground teal, high ground light blue.
    const auto mix = [t](int low, int high) { return static_cast<uint32_t>(static_cast<float>(low) + (static_cast<float>(high - low)) * t); };
    return (mix(40, 150) << 16) | (mix(130, 200) << 8) | mix(140, 255);
}

}  // namespace

bool NavDebugImage::WritePng(const std::string& path, const NavMesh& mesh, std::span<const NavDebugPath> paths,
                             const NavDebugImageOptions& options) {
    // Starting from inverted infinities lets the first point set both bounds, and leaves min above
    // max when there was none.
    float3 min(INFINITY), max(-INFINITY);
    mesh.ForEachPolygon([&](const NavMesh::PolygonView& polygon) {
        for (const float3& v : polygon.outline) {
            min = glm::min(min, v);
            max = glm::max(max, v);
        }
    });
    // Path points widen the bounds too, so a path that leaves the mesh stays in the picture.
    // Non-finite points are left out, since they would spoil the scale.
    for (const NavDebugPath& p : paths) {
        for (const float3& v : p.points) {
            if (!IsDrawable(v)) continue;
            min = glm::min(min, v);
            max = glm::max(max, v);
        }
    }
    // Nothing was measured, so the bounds collapse to the origin and the margin alone gives the
    // picture its size.
    if (!(min.x <= max.x)) min = max = float3(0.0f);
    min -= float3(options.marginMetres);
    max += float3(options.marginMetres);
    // The longer side sets the scale, and a floor of 1 metre keeps the division valid. Bounds of
    // 60 by 28 m with a 2 m margin become 64 by 32 m; at 1024 pixels the scale is 16 and the image
    // 1024 by 512.
    const float span = std::max({max.x - min.x, max.z - min.z, 1.0f});
    const float scale = static_cast<float>(std::clamp(options.maxPixels, 16, 8192)) / span;
    const int width = std::max(1, static_cast<int>(std::ceil((max.x - min.x) * scale)));
    const int height = std::max(1, static_cast<int>(std::ceil((max.z - min.z) * scale)));
    Canvas canvas(width, height, min, scale);

    // Links are collected and drawn after the loop, or the fill of a later polygon could cover
    // them.
    std::vector<std::pair<float2, float2>> links;
    mesh.ForEachPolygon([&](const NavMesh::PolygonView& polygon) {
        const std::span<const float3> outline = polygon.outline;
        if (polygon.offMeshLink) {
            if (outline.size() == 2) links.emplace_back(canvas.ToPixel(outline[0]), canvas.ToPixel(outline[1]));
            return;
        }
        float averageY = 0.0f;
        for (const float3& v : outline) averageY += v.y;
        averageY /= static_cast<float>(outline.size());
        // The margin was added to Y as well, so heights from 0 to 4 m with a 2 m margin shade over
        // -2 to 6, and the lowest ground gets t = 0.25.
        const uint32_t fill = polygon.disabled ? 0x5A4A4A : HeightShade(averageY, min.y, max.y);
        for (size_t i = 2; i < outline.size(); ++i)
            canvas.FillTriangle(canvas.ToPixel(outline[0]), canvas.ToPixel(outline[i - 1]), canvas.ToPixel(outline[i]), fill);
        for (size_t i = 0; i < outline.size(); ++i)
            canvas.Line(canvas.ToPixel(outline[i]), canvas.ToPixel(outline[(i + 1) % outline.size()]), 0x1E3C46);
    });
    for (const auto& [a, b] : links) {
        canvas.Line(a, b, 0xF0C020, 2);
        canvas.Square(a, 3, 0xF0C020);
        canvas.Square(b, 3, 0xF0C020);
    }
    for (const NavDebugPath& p : paths) {
        for (size_t i = 0; i < p.points.size(); ++i) {
            // A non-finite point splits the path: neither the segment into it nor the one out of
            // it is drawn.
            if (!IsDrawable(p.points[i])) continue;
            if (i > 0 && IsDrawable(p.points[i - 1]))
                canvas.Line(canvas.ToPixel(p.points[i - 1]), canvas.ToPixel(p.points[i]), p.rgb, 3);
            canvas.Square(canvas.ToPixel(p.points[i]), 3, 0xFFFFFF);
        }
    }
    if (!canvas.Write(path)) {
        Log::Error("[Nav] Could not write the image {0}", path);
        return false;
    }
    return true;
}

}  // namespace bm
