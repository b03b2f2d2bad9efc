// A rendering test scene's grid: w × h copies of one primitive part spread over the ground plane,
// each in a colour of its own when asked, made at start through a command buffer.
#pragma once

#include "engine/math/Math.h"
#include "engine/scene/Behaviour.h"
#include "game/world/PrimitiveMesh.h"

#include <cstdint>

namespace bm {
class World;
}

namespace game {

class AddComponentsExample : public bm::Behaviour {
public:
    // Copy i's colour when every cell has its own: hue (i·10 / count) mod 1, saturation 0.7, value 1.
    static bm::float4 CellColor(int32_t i, int32_t count);
    // Copy i's place: a row of w along x, rows stepping along z, the grid centred on the origin.
    static bm::float3 CellPosition(int32_t i, int32_t w, int32_t h);
    // Beyond this the content is a typo, not a test scene.
    static constexpr int64_t kMaxCells = 1'000'000;

    static bm::float4 HsvToRgb(float hue, float saturation, float value);

    PrimitiveMesh Mesh;  // shape and size; its colour is the material's
    bm::float4 m_material{1.0f};
    bool m_differentMaterial = false;
    int32_t m_w = 30;
    int32_t m_h = 30;
    // The world the grid is made in; the default world when not set.
    bm::World* world = nullptr;

protected:
    void ReadFields(bm::SceneFields& fields) override;
    void Start() override;
};

}  // namespace game
