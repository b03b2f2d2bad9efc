// Reading and drawing of UI images.
#include "engine/ui/UIImage.h"

#include "engine/scene/SceneFields.h"

namespace bm {

// Starts each image with a material of its own, which ReadFields recolours and Draw reads for its
// quad. The colour lives in the material, so reading it also recolours other images that hold the
// same one.
UIImage::UIImage() : material(std::make_shared<Material>()) {}

void UIImage::ReadFields(SceneFields& fields) {
    const std::vector<float> rect = fields.FloatList("area");
    // An empty list keeps the current area silently; three numbers, say, keep it too but report an
    // error.
    if (rect.size() == 4) {
        area = Rect2D{rect[0], rect[1], rect[2], rect[3]};
    } else if (!rect.empty()) {
        fields.Error("area", "expected [x, y, width, height]");
    }
    const std::vector<float> color = fields.FloatList("color");
    if (color.size() == 4) {
        material->BaseColor = float4(color[0], color[1], color[2], color[3]);
    } else if (!color.empty()) {
        fields.Error("color", "expected [r, g, b, a]");
    }
}

void UIImage::Draw(Layer2D& layer) const { layer.AddQuad(area, material->BaseColor, material->Texture); }

}  // namespace bm
