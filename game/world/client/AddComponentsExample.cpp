// Making the grid of copies.
#include "game/world/client/AddComponentsExample.h"

#include "engine/core/Log.h"
#include "engine/ecs/EntityCommandBuffer.h"
#include "engine/ecs/Transforms.h"
#include "engine/ecs/World.h"
#include "engine/scene/SceneFields.h"
#include "game/world/SceneColor.h"

#include <cmath>
#include <vector>

namespace game {

// Builds a grid of coloured primitives once, at start. Start checks the size, works out the
// colours, makes one prototype entity and records a copy of it for each cell, with CellColor and
// CellPosition turning a cell index into its look and place. The copies come into being when the
// command buffer is played back, after which the prototype is removed.
bm::float4 AddComponentsExample::HsvToRgb(float hue, float saturation, float value) {
    // Dropping the whole part wraps the hue, so 1.25 and -0.75 both act as 0.25: h is 1.5, which
    // is sector 1 with f = 0.5.
    const float h = (hue - std::floor(hue)) * 6.0f;
    // A tiny negative hue can round up to a full turn and give h = 6; the remainder brings it back
    // to sector 0.
    const int sector = static_cast<int>(h) % 6;
    const float f = h - std::floor(h);
    const float p = value * (1.0f - saturation);
    const float q = value * (1.0f - saturation * f);
    const float t = value * (1.0f - saturation * (1.0f - f));
    switch (sector) {
        case 0: return {value, t, p, 1.0f};
        case 1: return {q, value, p, 1.0f};
        case 2: return {p, value, t, 1.0f};
        case 3: return {p, q, value, 1.0f};
        case 4: return {t, p, value, 1.0f};
        default: return {value, p, q, 1.0f};
    }
}

bm::float4 AddComponentsExample::CellColor(int32_t i, int32_t count) {
    // With 900 cells, cell 45 gets hue 0.5 and cell 90 is back at 0, so the hues go round ten
    // times over the grid.
    const float hue = std::fmod(static_cast<float>(i) * 10.0f / static_cast<float>(count), 1.0f);
    return HsvToRgb(hue, 0.7f, 1.0f);
}

// Halves are whole numbers: w = 30 puts x from -15 to 14, w = 3 from -1 to 1. Both w and h must be
// above zero, which Start checks.
bm::float3 AddComponentsExample::CellPosition(int32_t i, int32_t w, int32_t h) {
    // Columns by i mod w: taking them by i mod h, as rows go by i div w, would stack copies on
    // one another whenever w and h differ.
    return {static_cast<float>(i % w - w / 2), 0.0f, static_cast<float>(i / w - h / 2)};
}

void AddComponentsExample::ReadFields(bm::SceneFields& fields) {
    Mesh.Shape = fields.Enum<PrimitiveShape>("Mesh", Mesh.Shape, {"Box", "Sphere", "Capsule", "Cylinder"});
    Mesh.Size = fields.Float3("size", Mesh.Size);
    m_material = ReadSceneColor(fields, "m_material", m_material);
    m_differentMaterial = fields.Bool("m_differentMaterial", m_differentMaterial);
    m_w = fields.Int("m_w", m_w);
    m_h = fields.Int("m_h", m_h);
}

void AddComponentsExample::Start() {
    bm::World* target = world != nullptr ? world : bm::World::DefaultWorld();
    if (target == nullptr) return;
    // The product is taken in 64 bits because 100000 × 100000 would overflow 32; past this check
    // the 32-bit count below is exact and at least 1.
    if (m_w <= 0 || m_h <= 0 || static_cast<int64_t>(m_w) * m_h > kMaxCells) {
        bm::Log::Warning("[Render] A grid of {0} × {1} cells is not made", m_w, m_h);
        return;
    }
    const int32_t count = m_w * m_h;
    std::vector<bm::float4> materials;
    if (m_differentMaterial) {
        materials.reserve(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i) materials.push_back(CellColor(i, count));
    } else {
        materials.push_back(m_material);
    }
    PrimitiveMesh part = Mesh;
    part.Color = materials.front();
    const bm::Entity prototype = target->CreateEntity();
    // The copies need both components from the prototype, since the loop sets values and adds
    // nothing.
    target->AddComponent(prototype, part);
    target->AddComponent(prototype, bm::LocalToWorld{});
    bm::EntityCommandBuffer ecb;
    for (int32_t i = 0; i < count; ++i) {
        const bm::Entity copy = ecb.Instantiate(prototype);
        part.Color = materials[m_differentMaterial ? static_cast<size_t>(i) : 0];
        ecb.SetComponent(copy, part);
        ecb.SetComponent(copy, bm::LocalToWorld{bm::LocalTransform::FromPosition(CellPosition(i, m_w, m_h)).ToMatrix()});
    }
    ecb.Playback(*target);
    // Only after playback, which still copies from the prototype; left alive, it would be one part
    // too many.
    target->DestroyEntity(prototype);
}

}  // namespace game
