// The 2D layer drawn over the scene: textured and coloured quads and text in window pixels
// (origin top left, y down), each clipped to the scissor rectangle open when it was added.
// Plain data; the UI fills it each frame and the renderer draws it in order.
#pragma once

#include "engine/math/Math.h"
#include "engine/render/Font.h"
#include "engine/render/RenderHandles.h"

#include <string_view>
#include <vector>

namespace bm {

struct Rect2D {
    float X = 0.0f;
    float Y = 0.0f;
    float Width = 0.0f;
    float Height = 0.0f;

    // The overlap; zero size when there is none.
    Rect2D Intersect(const Rect2D& other) const;
};

struct Quad2D {
    Rect2D Area;
    Rect2D Uv{0.0f, 0.0f, 1.0f, 1.0f};
    float4 Color{1.0f};
    TextureHandle Texture;  // none: a flat colour
    bool Clipped = false;
    Rect2D Clip;
};

class Layer2D {
public:
    // Clips everything added until the matching PopClip to `area`, within any clip already open.
    void PushClip(const Rect2D& area);
    void PopClip();
    void AddQuad(const Rect2D& area, const float4& color, TextureHandle texture = {}, const Rect2D& uv = {0, 0, 1, 1});
    // `atlas` is the texture the renderer made of font.Atlas().
    void AddText(const Font& font, TextureHandle atlas, std::string_view utf8, const float2& topLeft, const float4& color);
    void Clear();

    const std::vector<Quad2D>& Quads() const { return quads_; }

private:
    std::vector<Quad2D> quads_;
    std::vector<Rect2D> clips_;
    std::vector<GlyphQuad> glyphs_;
};

}  // namespace bm
