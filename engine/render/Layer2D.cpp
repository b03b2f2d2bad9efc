// Clip stack and text expansion of the 2D layer.
#include "engine/render/Layer2D.h"

#include <algorithm>

namespace bm {

// Keeps a stack of clip rectangles and stamps the top one on each quad as it is added, with text
// expanded to one quad per glyph. PushClip stores the overlap with the rectangle below, so the top
// alone is the whole clip and PopClip has nothing to recompute.
Rect2D Rect2D::Intersect(const Rect2D& o) const {
    const float x0 = std::max(X, o.X), y0 = std::max(Y, o.Y);
    const float x1 = std::min(X + Width, o.X + o.Width), y1 = std::min(Y + Height, o.Y + o.Height);
    // Spans 0..10 and 20..30 give 10 - 20 = -10, clamped to width 0.
    return Rect2D{x0, y0, std::max(x1 - x0, 0.0f), std::max(y1 - y0, 0.0f)};
}

void Layer2D::PushClip(const Rect2D& area) {
    clips_.push_back(clips_.empty() ? area : clips_.back().Intersect(area));
}

void Layer2D::PopClip() {
    if (!clips_.empty()) clips_.pop_back();
}

void Layer2D::AddQuad(const Rect2D& area, const float4& color, TextureHandle texture, const Rect2D& uv) {
    Quad2D q{area, uv, color, texture, !clips_.empty(), clips_.empty() ? Rect2D{} : clips_.back()};
    quads_.push_back(q);
}

void Layer2D::AddText(const Font& font, TextureHandle atlas, std::string_view utf8, const float2& topLeft, const float4& color) {
    glyphs_.clear();
    font.Layout(utf8, topLeft, glyphs_);
    for (const GlyphQuad& g : glyphs_) {
        AddQuad(Rect2D{g.Min.x, g.Min.y, g.Max.x - g.Min.x, g.Max.y - g.Min.y}, color, atlas,
                Rect2D{g.UvMin.x, g.UvMin.y, g.UvMax.x - g.UvMin.x, g.UvMax.y - g.UvMin.y});
    }
}

void Layer2D::Clear() {
    quads_.clear();
    clips_.clear();
}

}  // namespace bm
