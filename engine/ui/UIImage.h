// An image on the UI canvas: a rectangle in window pixels drawn with a material's colour and
// texture. Images share their material until one is given a copy of its own.
#pragma once

#include "engine/render/Layer2D.h"
#include "engine/render/Material.h"
#include "engine/scene/Behaviour.h"

#include <memory>

namespace bm {

class UIImage : public Behaviour {
public:
    UIImage();

    // One quad of the material's base colour and texture over `area`.
    void Draw(Layer2D& layer) const;

    Rect2D area;
    std::shared_ptr<Material> material;  // never null

protected:
    void ReadFields(SceneFields& fields) override;
};

}  // namespace bm
