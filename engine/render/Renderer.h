// The GL 3.3 renderer: owns meshes, materials and textures, and draws a RenderScene (shadow pass,
// sky, opaque and transparent meshes, billboards, lines and beams) from its main camera, then the
// 2D layer. Needs the context of a Window current on the calling thread.
#pragma once

#include "engine/render/Image.h"
#include "engine/render/Layer2D.h"
#include "engine/render/Material.h"
#include "engine/render/MeshData.h"
#include "engine/render/RenderCamera.h"
#include "engine/render/RenderScene.h"
#include "engine/render/Window.h"

#include <cstdint>
#include <memory>

namespace bm {

struct FrameStats {
    uint32_t DrawCalls = 0;
    uint32_t MeshesDrawn = 0;
    uint32_t MeshesCulled = 0;    // outside the view frustum, or collapsed to zero size
    uint32_t MeshesDisabled = 0;  // render-enable off, or naming no mesh
    uint32_t Triangles = 0;       // of the main pass
};

struct TextureOptions {
    bool Filtered = true;
    bool Repeat = true;
    bool Mipmaps = true;
};

class Renderer {
public:
    // Null, with the reason logged, when the shaders do not build on this context.
    static std::unique_ptr<Renderer> Create();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // The empty handle, with the reason logged, when the data fails MeshData::Validate.
    MeshHandle CreateMesh(const MeshData& mesh);
    void DestroyMesh(MeshHandle mesh);
    Aabb MeshBounds(MeshHandle mesh) const;

    MaterialHandle CreateMaterial(const Material& material);
    void UpdateMaterial(MaterialHandle handle, const Material& material);

    // The empty handle (draws white) when the picture is empty or malformed.
    TextureHandle CreateTexture(const Image& image, const TextureOptions& options = {});
    void DestroyTexture(TextureHandle texture);

    // The one camera every frame is drawn from; the game moves it.
    RenderCamera& MainCamera() { return camera_; }
    const RenderCamera& MainCamera() const { return camera_; }

    // Shadow map side in texels (default 2048); values are clamped to 256..8192.
    void SetShadowMapSize(int size);

    // Draws the frame into the default framebuffer of the current context.
    FrameStats Render(const RenderScene& scene, const Layer2D* overlay, WindowSize size);
    // The frame just rendered (call before Window::EndFrame), top row first, alpha 255.
    Image ReadPixels(WindowSize size) const;

private:
    struct State;
    Renderer();

    std::unique_ptr<State> state_;
    RenderCamera camera_;
};

}  // namespace bm
