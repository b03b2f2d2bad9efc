// The windowed client's picture: the window and GL renderer, and each frame's scene gathered from
// the world being shown (map geometry, characters in their looks, weapons and props, tracers and
// beams) under the day-night light and sky, seen from the rendering camera. Screenshots on request.
#pragma once

#include "engine/animation/Skeleton.h"
#include "engine/render/Renderer.h"
#include "engine/render/Window.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <tuple>

namespace bm {
class Collider;
class World;
}

namespace bm {
class SceneManager;
}

namespace game {

class GameRenderer {
public:
    // Null, with the reason logged, when no window with a GL 3.3 context can be made.
    static std::unique_ptr<GameRenderer> Create(const bm::WindowSettings& settings, const std::filesystem::path& contentRoot);
    ~GameRenderer();

    bm::Window& GetWindow() { return *window_; }
    // Scene objects drawn besides the world: UI images on the 2D layer, preview lines in 3D.
    void SetScenes(const bm::SceneManager* scenes) { scenes_ = scenes; }
    // Draws `world` (nothing of the world when null) and presents the frame; with `screenshot`
    // set, the frame is also written there as a PNG first.
    bm::FrameStats RenderFrame(bm::World* world, const std::optional<std::filesystem::path>& screenshot = std::nullopt);

private:
    GameRenderer() = default;
    void GatherEnvironment();
    void GatherMap(bm::World& world);
    void GatherCharacters(bm::World& world);
    void GatherPrimitives(bm::World& world);
    void GatherShotVisuals(bm::World& world);
    void GatherSceneObjects(const bm::SceneManager& scenes);
    bm::MaterialHandle ColorMaterial(const bm::float4& color, const bm::float4& emission = bm::float4(0.0f),
                                     bm::TextureHandle texture = {});
    bm::TextureHandle LoadTexture(const std::filesystem::path& file);

    std::unique_ptr<bm::Window> window_;
    std::unique_ptr<bm::Renderer> renderer_;
    std::optional<bm::Skeleton> skeleton_;
    bm::RenderScene scene_;
    bm::Layer2D overlay_;
    const bm::SceneManager* scenes_ = nullptr;
    std::map<const bm::Collider*, bm::MeshHandle> colliderMeshes_;
    std::map<int32_t, bm::MeshHandle> lookMeshes_;
    std::map<std::tuple<int32_t, float, float, float>, bm::MeshHandle> primitiveMeshes_;
    std::map<std::tuple<float, float, float, float, float, float, float, uint32_t>, bm::MaterialHandle> materials_;
    bm::TextureHandle groundTexture_, roadTexture_, wallTexture_;
    bm::MaterialHandle lookMaterial_;
};

}  // namespace game
