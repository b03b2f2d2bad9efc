// Frame drawing: culling, the shadow pass, sky, meshes, billboards, lines and the 2D layer.
#include "engine/render/Renderer.h"

#include "engine/core/Log.h"
#include "engine/render/GlProgram.h"
#include "engine/render/RendererShaders.h"

#include <epoxy/gl.h>
#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace bm {

namespace {

// Draws a frame with OpenGL from plain scene data and owns the GPU objects it needs. Creation
// calls upload meshes and textures and hand back ids that are list positions plus one, so id 0
// stays free for "none". Render turns instances into draw items, splits them into casters, opaque
// and transparent lists, and then runs the passes in order: shadow map, opaque meshes, sky,
// transparent meshes, billboards, lines, 2D layer. Billboards, lines and the 2D layer share one
// vertex batch that must be flushed before texture, blend or scissor changes. The passes rely on
// GL state left by earlier ones, so their order matters.
struct GpuMesh {
    GLuint vao = 0;
    GLuint vbo = 0;
    GLuint ibo = 0;
    GLsizei indexCount = 0;
    Aabb bounds;
    bool live = false;
};

// One corner of a batched quad or one end of a thin line. The field offsets feed attributes 0, 1
// and 2 in Renderer::Create, so a change of layout here must be matched there.
struct SpriteVertex {
    float3 position;
    float2 uv;
    float4 color;
};

// Uniform locations of one linked program. The mesh and shadow programs are linked separately and
// may number the same names differently, so State keeps one set for each.
struct MeshUniforms {
    GLint model, normalMatrix, viewProjection, lightViewProjection, jointCount, joints;
    GLint baseColor, emission, unlit, texture, sunDirection, sunColor, ambient, shadows, shadowMap;
    GLint cameraPosition, fog, fogColor, fogRange, desolve, fade, size, switchValue, shieldColor;

    // Must run after the program has been built, because locations are only assigned at link time.
    void Find(GlProgram& p) {
        model = p.Uniform("uModel");
        normalMatrix = p.Uniform("uNormalMatrix");
        viewProjection = p.Uniform("uViewProjection");
        lightViewProjection = p.Uniform("uLightViewProjection");
        jointCount = p.Uniform("uJointCount");
        joints = p.Uniform("uJoints");
        baseColor = p.Uniform("uBaseColor");
        emission = p.Uniform("uEmission");
        unlit = p.Uniform("uUnlit");
        texture = p.Uniform("uTexture");
        sunDirection = p.Uniform("uSunDirection");
        sunColor = p.Uniform("uSunColor");
        ambient = p.Uniform("uAmbient");
        shadows = p.Uniform("uShadows");
        shadowMap = p.Uniform("uShadowMap");
        cameraPosition = p.Uniform("uCameraPosition");
        fog = p.Uniform("uFog");
        fogColor = p.Uniform("uFogColor");
        fogRange = p.Uniform("uFogRange");
        desolve = p.Uniform("uDesolve");
        fade = p.Uniform("uFade");
        size = p.Uniform("uSize");
        switchValue = p.Uniform("uSwitch");
        shieldColor = p.Uniform("uShieldColor");
    }
};

// One instance resolved for the current frame. The pointers lead into the scene and into the
// renderer's own mesh and material lists; growing those lists can move their elements, so an item
// is only good within the Render call that made it.
struct DrawItem {
    const MeshInstance* instance;
    const GpuMesh* mesh;
    const Material* material;
    float4 baseColor;
    Aabb worldBounds;
    float viewDepth;
    // Range in RenderScene::JointMatrices after clamping, which can be shorter than the range the
    // instance asked for. A jointCount of 0 means an unskinned draw.
    uint32_t firstJoint;
    uint32_t jointCount;
};

// Rejects a matrix holding a NaN or an infinity, which would otherwise spread into the world
// bounds, the culling tests and the depth used for sorting.
bool IsFinite(const float4x4& m) {
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            if (!std::isfinite(m[c][r])) return false;
        }
    }
    return true;
}

// Rest values of the shield properties when neither the draw nor the material sets them.
constexpr float DefaultFade = 5.0f;
const float4 DefaultShieldColor{0.35f, 0.75f, 1.0f, 1.0f};

}  // namespace

struct Renderer::State {
    GlProgram meshProgram;
    GlProgram shadowProgram;
    GlProgram skyProgram;
    GlProgram spriteProgram;
    MeshUniforms mesh{};
    MeshUniforms shadow{};

    // Slot i belongs to handle id i + 1. Destroying a mesh or texture empties its slot but does
    // not remove it, so the ids of later entries stay correct.
    std::vector<GpuMesh> meshes;
    std::vector<Material> materials;
    std::vector<GLuint> textures;
    GLuint white = 0;
    Material defaultMaterial;

    // The requested side in texels. The texture follows at the next shadow pass, when
    // EnsureShadowMap finds that it differs from allocatedShadowSize.
    int shadowSize = 2048;
    int allocatedShadowSize = 0;
    GLuint shadowFbo = 0;
    GLuint shadowTexture = 0;

    GLuint spriteVao = 0;
    GLuint spriteVbo = 0;
    // Has no attributes enabled. The sky draw needs no vertex data, but a core profile context
    // still requires a vertex array to be bound.
    GLuint emptyVao = 0;
    // The shared batch. FlushSprites empties it, and the vertices waiting in it belong to the
    // texture, blend and scissor set at that moment.
    std::vector<SpriteVertex> sprites;

    // Per-frame working lists, kept here so that their storage is reused from frame to frame.
    // Render refills them from scratch.
    std::vector<DrawItem> opaque;
    std::vector<DrawItem> transparent;
    std::vector<DrawItem> casters;
    std::vector<size_t> billboardOrder;
    FrameStats stats;
    // Limits the joint count warning to one per renderer, since the same draw would otherwise log
    // it each frame.
    bool jointWarningShown = false;

    // Needs the GL context to be current. It also runs when Create gives up on a shader, when most
    // names are still 0; the glDelete calls ignore that name.
    ~State() {
        for (const GpuMesh& m : meshes) {
            if (!m.live) continue;
            glDeleteVertexArrays(1, &m.vao);
            glDeleteBuffers(1, &m.vbo);
            glDeleteBuffers(1, &m.ibo);
        }
        for (const GLuint t : textures) {
            if (t) glDeleteTextures(1, &t);
        }
        glDeleteTextures(1, &white);
        if (shadowFbo) glDeleteFramebuffers(1, &shadowFbo);
        if (shadowTexture) glDeleteTextures(1, &shadowTexture);
        glDeleteVertexArrays(1, &spriteVao);
        glDeleteBuffers(1, &spriteVbo);
        glDeleteVertexArrays(1, &emptyVao);
    }

    // Falls back to the white texture for the zero handle, an id out of range or a destroyed
    // texture. Multiplying by white changes nothing, so untextured draws can use the same shader
    // path.
    GLuint Texture(TextureHandle h) const {
        if (h.Id == 0 || h.Id > textures.size() || textures[h.Id - 1] == 0) return white;
        return textures[h.Id - 1];
    }

    // Returns null for the zero handle, an id out of range or a destroyed mesh. The pointer is
    // into the meshes vector, so it must not be kept across CreateMesh.
    const GpuMesh* Mesh(MeshHandle h) const {
        if (h.Id == 0 || h.Id > meshes.size() || !meshes[h.Id - 1].live) return nullptr;
        return &meshes[h.Id - 1];
    }

    // An unknown handle gives the default material, so a mesh without a material is still drawn.
    const Material& MaterialOf(MaterialHandle h) const {
        if (h.Id == 0 || h.Id > materials.size()) return defaultMaterial;
        return materials[h.Id - 1];
    }

    // Creates the depth texture and its framebuffer on first use and reallocates the storage when
    // the requested size has changed. The same GL names are kept across a resize.
    void EnsureShadowMap() {
        if (allocatedShadowSize == shadowSize) return;
        if (!shadowTexture) glGenTextures(1, &shadowTexture);
        glBindTexture(GL_TEXTURE_2D, shadowTexture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, shadowSize, shadowSize, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
        // The default minifying filter expects mipmaps. This texture has a single level and would
        // be incomplete with that filter.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // Makes a shadow sampler return the result of comparing a reference depth with the stored
        // one, passing when the reference is less or equal, in place of the depth itself.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        if (!shadowFbo) glGenFramebuffers(1, &shadowFbo);
        glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTexture, 0);
        // The framebuffer has a depth attachment only, so there is no colour buffer to draw to or
        // read from.
        glDrawBuffer(GL_NONE);
        glReadBuffer(GL_NONE);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        allocatedShadowSize = shadowSize;
    }

    // Sends the batched sprite vertices as triangles (or lines) in one draw.
    void FlushSprites(GLenum mode) {
        if (sprites.empty()) return;
        glBindVertexArray(spriteVao);
        glBindBuffer(GL_ARRAY_BUFFER, spriteVbo);
        // Respecifying the whole buffer lets the driver hand out fresh storage while earlier draws
        // may still be reading the old contents.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sprites.size() * sizeof(SpriteVertex)), sprites.data(), GL_STREAM_DRAW);
        glDrawArrays(mode, 0, static_cast<GLsizei>(sprites.size()));
        ++stats.DrawCalls;
        sprites.clear();
    }

    // Appends six vertices, the triangles a b c and a c d. Colour ca goes to a and b and cb to c
    // and d, which gives a beam its gradient along its length. Winding varies with the caller, so
    // face culling has to be off when the batch is drawn.
    void Quad(const float3& a, const float3& b, const float3& c, const float3& d, const float4& ca, const float4& cb,
              const float2& uvMin = {0, 0}, const float2& uvMax = {1, 1}) {
        // a b at the start (uv y = min), c d at the end; a and d on one side.
        const SpriteVertex va{a, {uvMin.x, uvMin.y}, ca}, vb{b, {uvMax.x, uvMin.y}, ca};
        const SpriteVertex vc{c, {uvMax.x, uvMax.y}, cb}, vd{d, {uvMin.x, uvMax.y}, cb};
        sprites.insert(sprites.end(), {va, vb, vc, va, vc, vd});
    }
};

Renderer::Renderer() : state_(std::make_unique<State>()) {}
// Defined here, where State is a complete type, because unique_ptr needs that to delete it.
Renderer::~Renderer() = default;

// Needs a current GL context. Returns null after logging when a shader fails to build; the chain
// stops at the first failure, so the error text is about that one.
std::unique_ptr<Renderer> Renderer::Create() {
    std::unique_ptr<Renderer> r(new Renderer());
    State& s = *r->state_;
    std::string error;
    // GLSL wants its version directive before other code, so that piece comes first. The dissolve
    // functions go into both the mesh and the shadow fragment shader, which keeps one definition
    // for the two passes.
    const std::string meshFragment = std::string(shaders::Version) + shaders::DissolveFunctions + shaders::MeshFragment;
    const std::string shadowFragment = std::string(shaders::Version) + shaders::DissolveFunctions + shaders::ShadowFragment;
    if (!s.meshProgram.Build("mesh", shaders::MeshVertex, meshFragment.c_str(), error) ||
        !s.shadowProgram.Build("shadow", shaders::MeshVertex, shadowFragment.c_str(), error) ||
        !s.skyProgram.Build("sky", shaders::SkyVertex, shaders::SkyFragment, error) ||
        !s.spriteProgram.Build("sprite", shaders::SpriteVertex, shaders::SpriteFragment, error)) {
        Log::Error("[Render] Shader build failed: {0}", error);
        return nullptr;
    }
    s.mesh.Find(s.meshProgram);
    s.shadow.Find(s.shadowProgram);

    const uint8_t whitePixel[4] = {255, 255, 255, 255};
    glGenTextures(1, &s.white);
    glBindTexture(GL_TEXTURE_2D, s.white);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, whitePixel);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    glGenVertexArrays(1, &s.spriteVao);
    glGenBuffers(1, &s.spriteVbo);
    glBindVertexArray(s.spriteVao);
    glBindBuffer(GL_ARRAY_BUFFER, s.spriteVbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(SpriteVertex), reinterpret_cast<void*>(offsetof(SpriteVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(SpriteVertex), reinterpret_cast<void*>(offsetof(SpriteVertex, uv)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(SpriteVertex), reinterpret_cast<void*>(offsetof(SpriteVertex, color)));
    glGenVertexArrays(1, &s.emptyVao);
    glBindVertexArray(0);
    return r;
}

// Returns the zero handle when validation fails, before any GL object is made. Otherwise the new
// slot's index plus one is the id: the first mesh gets 1.
MeshHandle Renderer::CreateMesh(const MeshData& data) {
    const std::string problem = data.Validate();
    if (!problem.empty()) {
        Log::Error("[Render] Mesh rejected: {0}", problem);
        return {};
    }
    GpuMesh m;
    m.bounds = data.Bounds();
    m.indexCount = static_cast<GLsizei>(data.Indices.size());
    glGenVertexArrays(1, &m.vao);
    glGenBuffers(1, &m.vbo);
    glGenBuffers(1, &m.ibo);
    glBindVertexArray(m.vao);
    glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.Vertices.size() * sizeof(MeshVertex)), data.Vertices.data(), GL_STATIC_DRAW);
    // The element buffer binding is recorded in the bound vertex array, so it has to be made while
    // m.vao is bound. Drawing later needs only the vertex array.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.Indices.size() * sizeof(uint32_t)), data.Indices.data(), GL_STATIC_DRAW);
    const auto at = [](size_t offset) { return reinterpret_cast<void*>(offset); };
    constexpr GLsizei stride = sizeof(MeshVertex);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, at(offsetof(MeshVertex, Position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, at(offsetof(MeshVertex, Normal)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, at(offsetof(MeshVertex, Uv)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride, at(offsetof(MeshVertex, Color)));
    glEnableVertexAttribArray(4);
    // The integer variant passes joint indices to the shader as whole numbers;
    // glVertexAttribPointer would convert them to floats.
    glVertexAttribIPointer(4, 4, GL_UNSIGNED_BYTE, stride, at(offsetof(MeshVertex, Joints)));
    glEnableVertexAttribArray(5);
    glVertexAttribPointer(5, 4, GL_FLOAT, GL_FALSE, stride, at(offsetof(MeshVertex, Weights)));
    glBindVertexArray(0);
    m.live = true;
    state_->meshes.push_back(m);
    return MeshHandle{static_cast<uint32_t>(state_->meshes.size())};
}

// Zero, unknown and already destroyed handles are ignored, so destroying a mesh twice does nothing
// the second time.
void Renderer::DestroyMesh(MeshHandle handle) {
    if (handle.Id == 0 || handle.Id > state_->meshes.size()) return;
    GpuMesh& m = state_->meshes[handle.Id - 1];
    if (!m.live) return;
    glDeleteVertexArrays(1, &m.vao);
    glDeleteBuffers(1, &m.vbo);
    glDeleteBuffers(1, &m.ibo);
    m = GpuMesh{};  // the slot stays retired so a stale handle never draws another mesh
}

// Gives a default box for a handle that names no live mesh. For a skinned mesh this is the box of
// the bind pose.
Aabb Renderer::MeshBounds(MeshHandle handle) const {
    const GpuMesh* m = state_->Mesh(handle);
    return m ? m->bounds : Aabb{};
}

MaterialHandle Renderer::CreateMaterial(const Material& material) {
    state_->materials.push_back(material);
    return MaterialHandle{static_cast<uint32_t>(state_->materials.size())};
}

// Replaces the contents in place, so the instances that use this handle show the change from the
// next Render on.
void Renderer::UpdateMaterial(MaterialHandle handle, const Material& material) {
    if (handle.Id == 0 || handle.Id > state_->materials.size()) {
        Log::Warning("[Render] Material {0} does not exist", handle.Id);
        return;
    }
    state_->materials[handle.Id - 1] = material;
}

// Takes tightly packed RGBA, four bytes per pixel: a 16x8 image must hold exactly 512 bytes.
// Anything else is logged and gives the zero handle, which draws as white.
TextureHandle Renderer::CreateTexture(const Image& image, const TextureOptions& options) {
    if (image.Empty() || image.Pixels.size() != static_cast<size_t>(image.Width) * image.Height * 4) {
        Log::Error("[Render] Texture rejected: {0}x{1} with {2} bytes", image.Width, image.Height, image.Pixels.size());
        return {};
    }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.Width, image.Height, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.Pixels.data());
    const GLint wrap = options.Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    if (options.Mipmaps) glGenerateMipmap(GL_TEXTURE_2D);
    const GLint mag = options.Filtered ? GL_LINEAR : GL_NEAREST;
    // Mipmap filters are chosen only when mipmaps were generated, since a texture lacking its
    // smaller levels would be incomplete. Magnification has no mipmap modes, so it is plain linear
    // or nearest.
    const GLint min = options.Mipmaps ? (options.Filtered ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST) : mag;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag);
    state_->textures.push_back(texture);
    return TextureHandle{static_cast<uint32_t>(state_->textures.size())};
}

// Leaves 0 in the slot, which makes Texture() answer with white for handles still in use and makes
// a second call harmless.
void Renderer::DestroyTexture(TextureHandle handle) {
    if (handle.Id == 0 || handle.Id > state_->textures.size()) return;
    GLuint& t = state_->textures[handle.Id - 1];
    if (t) glDeleteTextures(1, &t);
    t = 0;
}

// Only records the size, held within 256 to 8192; asking for 100 gives 256. No GL call is made
// here.
void Renderer::SetShadowMapSize(int size) {
    state_->shadowSize = std::clamp(size, 256, 8192);
}

namespace {

// Bounds of a skinned draw: every vertex is a convex blend of its joints' transforms, so the
// union of the bind box under each joint holds the posed mesh.
Aabb SkinnedBounds(const Aabb& bind, const float4x4* joints, uint32_t count) {
    // Reads the first joint unconditionally, so count must be at least 1. Starting from its box,
    // not from a default one, keeps the origin from being pulled into the union.
    Aabb box = bind.Transformed(joints[0]);
    for (uint32_t i = 1; i < count; ++i) {
        const Aabb b = bind.Transformed(joints[i]);
        box.Encapsulate(b.Min);
        box.Encapsulate(b.Max);
    }
    return box;
}

// Sends the full set for each draw, because uniforms keep their values in the program and a
// skipped one would carry over from the previous mesh.
void SetMaterialUniforms(const MeshUniforms& u, const DrawItem& item) {
    const MaterialPropertyBlock& props = item.instance->Properties;
    const MaterialPropertyBlock& defaults = item.material->Defaults;
    // The draw's own value wins, then the material's default, then the fallback. With Fade unset
    // on the draw and 2 in the material the result is 2; with neither set it is DefaultFade, 5.
    const auto value = [&](PropertyId id, float fallback) { return props.GetFloat(id, defaults.GetFloat(id, fallback)); };
    glUniform4fv(u.baseColor, 1, glm::value_ptr(item.baseColor));
    glUniform4fv(u.emission, 1, glm::value_ptr(item.material->Emission));
    glUniform1i(u.unlit, item.material->Unlit ? 1 : 0);
    glUniform1f(u.desolve, value(MaterialProperty::Desolve, 0.0f));
    glUniform1f(u.fade, value(MaterialProperty::Fade, DefaultFade));
    glUniform1f(u.size, value(MaterialProperty::Size, 0.0f));
    glUniform1f(u.switchValue, value(MaterialProperty::Switch, 0.0f));
    const float4 shield =
        props.GetVector(MaterialProperty::ShieldColor, defaults.GetVector(MaterialProperty::ShieldColor, DefaultShieldColor));
    glUniform4fv(u.shieldColor, 1, glm::value_ptr(shield));
}

}  // namespace

// Draws into the default framebuffer and returns this frame's counters. DrawCalls includes the
// shadow pass, while MeshesDrawn and Triangles count only meshes drawn to the screen.
FrameStats Renderer::Render(const RenderScene& scene, const Layer2D* overlay, WindowSize size) {
    State& s = *state_;
    s.stats = FrameStats{};
    // A minimised window can report a size of 0, which would make the aspect ratio a division by
    // zero.
    const int width = std::max(size.Width, 1), height = std::max(size.Height, 1);
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    const float4x4 view = camera_.View();
    const float4x4 viewProjection = camera_.Projection(aspect) * view;
    const Frustum frustum = Frustum::FromViewProjection(viewProjection);
    const RenderEnvironment& env = scene.Environment;

    // Sort the instances into passes.
    s.opaque.clear();
    s.transparent.clear();
    s.casters.clear();
    // Falls back to straight down when the rotation gives no usable direction.
    const float3 sunDirection = math::normalizesafe(math::rotate(env.Sun.Rotation, math::forward()), float3(0, -1, 0));
    // A sun at or below the horizon lights nothing from above, so it casts no shadows either.
    const bool shadowPass = env.Sun.CastShadows && sunDirection.y < -0.02f;
    for (const MeshInstance& instance : scene.Meshes) {
        const GpuMesh* mesh = s.Mesh(instance.Mesh);
        if (!instance.RenderEnabled || !mesh) {
            ++s.stats.MeshesDisabled;
            continue;
        }
        // The normal matrix needs the inverse of this 3x3 part, so a flattened instance is
        // dropped. A uniform scale of 0.001 gives about 1e-9 and is kept; 0.00001 gives about
        // 1e-15 and is culled.
        const float det = glm::determinant(float3x3(instance.LocalToWorld));
        if (!IsFinite(instance.LocalToWorld) || std::abs(det) < 1e-12f) {
            ++s.stats.MeshesCulled;
            continue;
        }
        uint32_t firstJoint = instance.FirstJoint, jointCount = 0;
        if (instance.JointCount > 0 && firstJoint < scene.JointMatrices.size()) {
            // Keeps the range inside the matrix list. With 100 matrices, FirstJoint 90 and
            // JointCount 20, only 10 are used. A FirstJoint past the end leaves the count at 0 and
            // the mesh is drawn unskinned.
            jointCount = std::min<uint32_t>(instance.JointCount, static_cast<uint32_t>(scene.JointMatrices.size() - firstJoint));
            if (jointCount > MaxSkinJoints) {
                if (!s.jointWarningShown) {
                    Log::Warning("[Render] A skinned draw names {0} joints; the first {1} are used", jointCount, MaxSkinJoints);
                    s.jointWarningShown = true;
                }
                jointCount = MaxSkinJoints;
            }
        }
        // Bounds given by the instance are used as they are, even for a skinned draw. Only without
        // them is the box derived from the mesh and, if there are joints, from the pose.
        const bool ownBounds = instance.LocalBounds.Min != instance.LocalBounds.Max;
        Aabb local = ownBounds ? instance.LocalBounds : mesh->bounds;
        if (!ownBounds && jointCount > 0) local = SkinnedBounds(mesh->bounds, &scene.JointMatrices[firstJoint], jointCount);
        const Material& material = s.MaterialOf(instance.Material);
        // A BaseColor on the draw wins over a Color on the draw, and both win over the material.
        // The alpha of the result picks the pass, so a draw colour with alpha 0.5 moves an opaque
        // material's mesh to the transparent list.
        const float4 baseColor = instance.Properties.GetVector(
            MaterialProperty::BaseColor, instance.Properties.GetVector(MaterialProperty::Color, material.BaseColor));
        DrawItem item{&instance, mesh, &material, baseColor, local.Transformed(instance.LocalToWorld), 0.0f, firstJoint, jointCount};
        // Done before the camera test, because an object outside the view can still throw its
        // shadow into it. Such an instance is counted as culled all the same.
        if (shadowPass && instance.CastShadows) s.casters.push_back(item);
        if (!frustum.IsVisible(item.worldBounds)) {
            ++s.stats.MeshesCulled;
            continue;
        }
        // Depth of the box centre in view space, growing away from the camera. Large transparent
        // meshes that overlap are therefore ordered by their centres alone.
        item.viewDepth = math::transform(view, item.worldBounds.Center()).z;
        (baseColor.a < 1.0f ? s.transparent : s.opaque).push_back(item);
    }

    // Used by both mesh passes. The program that u was looked up from must be in use, as glUniform
    // calls act on the current program.
    const auto drawMesh = [&s, &scene](const MeshUniforms& u, const DrawItem& item) {
        glUniformMatrix4fv(u.model, 1, GL_FALSE, glm::value_ptr(item.instance->LocalToWorld));
        // The inverse transpose keeps normals perpendicular to their surface under non-uniform
        // scale: stretching x by 2 scales the normal's x by 0.5.
        const float3x3 normalMatrix = glm::inverseTranspose(float3x3(item.instance->LocalToWorld));
        glUniformMatrix3fv(u.normalMatrix, 1, GL_FALSE, glm::value_ptr(normalMatrix));
        glUniform1i(u.jointCount, static_cast<GLint>(item.jointCount));
        if (item.jointCount > 0) {
            // Uploads the joints in one call, relying on the vector storing its matrices
            // contiguously.
            glUniformMatrix4fv(u.joints, static_cast<GLsizei>(item.jointCount), GL_FALSE,
                               glm::value_ptr(scene.JointMatrices[item.firstJoint]));
        }
        glBindVertexArray(item.mesh->vao);
        glDrawElements(GL_TRIANGLES, item.mesh->indexCount, GL_UNSIGNED_INT, nullptr);
        ++s.stats.DrawCalls;
    };

    // Shadow pass: an orthographic view along the sun over the area in front of the camera.
    float4x4 lightViewProjection(1.0f);
    bool shadowsDrawn = false;
    if (shadowPass && !s.casters.empty()) {
        s.EnsureShadowMap();
        const float extent = std::max(env.Sun.ShadowExtent, 1.0f);
        // With the default extent of 40 the box is centred 20 units ahead of the camera and is 80
        // units wide. The light's eye sits 120 units back along the sun and the far plane is at
        // 240, so the focus lies in the middle of the depth range.
        const float3 focus = camera_.Position + math::rotate(camera_.Rotation, math::forward()) * (extent * 0.5f);
        // A look-at view breaks down when up is parallel to the view direction, so a nearly
        // vertical sun uses the Z axis.
        const float3 up = std::abs(sunDirection.y) > 0.99f ? float3(0, 0, 1) : float3(0, 1, 0);
        const float4x4 lightView = glm::lookAtLH(focus - sunDirection * (extent * 3.0f), focus, up);
        lightViewProjection = glm::orthoLH_NO(-extent, extent, -extent, extent, 0.1f, extent * 6.0f) * lightView;
        const Frustum lightFrustum = Frustum::FromViewProjection(lightViewProjection);
        glBindFramebuffer(GL_FRAMEBUFFER, s.shadowFbo);
        glViewport(0, 0, s.shadowSize, s.shadowSize);
        // glClear obeys the depth mask, so writing must be on before the clear.
        glDepthMask(GL_TRUE);
        glClear(GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        // Pushes the stored depths slightly away from the light, which keeps lit surfaces from
        // shadowing themselves through limited depth precision.
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(2.0f, 4.0f);
        s.shadowProgram.Use();
        glUniformMatrix4fv(s.shadow.viewProjection, 1, GL_FALSE, glm::value_ptr(lightViewProjection));
        for (const DrawItem& item : s.casters) {
            if (!lightFrustum.IsVisible(item.worldBounds)) continue;
            const float desolve = item.instance->Properties.GetFloat(
                MaterialProperty::Desolve, item.material->Defaults.GetFloat(MaterialProperty::Desolve, 0.0f));
            // Dissolve is sent so that the shadow shader can follow a mesh that is dissolving. The
            // other material values are not sent in this pass.
            glUniform1f(s.shadow.desolve, desolve);
            drawMesh(s.shadow, item);
        }
        glDisable(GL_POLYGON_OFFSET_FILL);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // Holds even when the light's box excluded each caster: the map was cleared to the far
        // depth and is valid to sample as unshadowed.
        shadowsDrawn = true;
    }

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    // A scissor rectangle would limit the clear below as well as the draws.
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glClearColor(env.Fog.Color.r, env.Fog.Color.g, env.Fog.Color.b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // Meshes.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);  // +Z forward world: outward faces wind clockwise on screen
    s.meshProgram.Use();
    const MeshUniforms& u = s.mesh;
    glUniformMatrix4fv(u.viewProjection, 1, GL_FALSE, glm::value_ptr(viewProjection));
    glUniformMatrix4fv(u.lightViewProjection, 1, GL_FALSE, glm::value_ptr(lightViewProjection));
    glUniform3fv(u.sunDirection, 1, glm::value_ptr(sunDirection));
    const float3 sunColor = float3(env.Sun.Color) * env.Sun.Intensity;
    glUniform3fv(u.sunColor, 1, glm::value_ptr(sunColor));
    glUniform3fv(u.ambient, 1, glm::value_ptr(float3(env.Ambient)));
    glUniform3fv(u.cameraPosition, 1, glm::value_ptr(camera_.Position));
    glUniform1i(u.fog, env.Fog.Enabled ? 1 : 0);
    glUniform3fv(u.fogColor, 1, glm::value_ptr(float3(env.Fog.Color)));
    glUniform2f(u.fogRange, env.Fog.Start, env.Fog.End);
    glUniform1i(u.texture, 0);
    glUniform1i(u.shadowMap, 1);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, shadowsDrawn ? s.shadowTexture : 0);
    // Unit 1 keeps the shadow map for the rest of the frame. Unit 0 is made active again because
    // the texture binds that follow act on the active unit.
    glActiveTexture(GL_TEXTURE0);

    // Draws one mesh with its material; used for both the opaque and the transparent list. It
    // expects the mesh program and the per-frame uniforms above to be in place.
    const auto drawLit = [&](const DrawItem& item) {
        glUniform1i(u.shadows, shadowsDrawn && item.instance->ReceiveShadows ? 1 : 0);
        glBindTexture(GL_TEXTURE_2D, s.Texture(item.material->Texture));
        SetMaterialUniforms(u, item);
        drawMesh(u, item);
        ++s.stats.MeshesDrawn;
        s.stats.Triangles += static_cast<uint32_t>(item.mesh->indexCount / 3);
    };
    for (const DrawItem& item : s.opaque) drawLit(item);

    // Sky behind everything, drawn after the opaque meshes: its triangle lies on the far plane, so
    // the pixels they cover fail the depth test and are never shaded (a software rasteriser's
    // frame is mostly fragment work).
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    s.skyProgram.Use();
    const SkySettings& sky = env.Sky;
    glUniformMatrix4fv(s.skyProgram.Uniform("uInverseViewProjection"), 1, GL_FALSE, glm::value_ptr(math::inverse(viewProjection)));
    glUniform3fv(s.skyProgram.Uniform("uCameraPosition"), 1, glm::value_ptr(camera_.Position));
    glUniform4fv(s.skyProgram.Uniform("uZenithA"), 1, glm::value_ptr(sky.ZenithA));
    glUniform4fv(s.skyProgram.Uniform("uHorizonA"), 1, glm::value_ptr(sky.HorizonA));
    glUniform4fv(s.skyProgram.Uniform("uZenithB"), 1, glm::value_ptr(sky.ZenithB));
    glUniform4fv(s.skyProgram.Uniform("uHorizonB"), 1, glm::value_ptr(sky.HorizonB));
    glUniform4fv(s.skyProgram.Uniform("uGround"), 1, glm::value_ptr(sky.Ground));
    // Clamping does not remove a NaN, so the value is tested first. A non-finite blend shows the
    // first gradient.
    glUniform1f(s.skyProgram.Uniform("uBlend"), std::isfinite(sky.Blend) ? std::clamp(sky.Blend, 0.0f, 1.0f) : 0.0f);
    glBindVertexArray(s.emptyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++s.stats.DrawCalls;

    glDepthFunc(GL_LESS);
    glEnable(GL_CULL_FACE);
    // The view, light and fog uniforms set before the opaque pass are still stored in this
    // program, so only the values of each draw need sending again.
    s.meshProgram.Use();

    // Farthest first, since each blended surface has to mix with what is already behind it.
    std::sort(s.transparent.begin(), s.transparent.end(), [](const DrawItem& a, const DrawItem& b) { return a.viewDepth > b.viewDepth; });
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Transparent surfaces are still tested against the opaque depth but write none, so they do
    // not cut out one another or the sprites that follow.
    glDepthMask(GL_FALSE);
    for (const DrawItem& item : s.transparent) drawLit(item);

    // Billboards, back to front, one draw per run of the same texture and blend.
    glDisable(GL_CULL_FACE);
    s.spriteProgram.Use();
    glUniformMatrix4fv(s.spriteProgram.Uniform("uMatrix"), 1, GL_FALSE, glm::value_ptr(viewProjection));
    glUniform1i(s.spriteProgram.Uniform("uTexture"), 0);
    const float3 cameraRight = math::rotate(camera_.Rotation, math::right());
    const float3 cameraUp = math::rotate(camera_.Rotation, math::up());
    const float3 cameraForward = math::rotate(camera_.Rotation, math::forward());
    // Sorts indices because the scene is const. Depth is measured along the camera's forward axis,
    // not as the straight distance to the camera.
    s.billboardOrder.resize(scene.Billboards.size());
    for (size_t i = 0; i < s.billboardOrder.size(); ++i) s.billboardOrder[i] = i;
    std::sort(s.billboardOrder.begin(), s.billboardOrder.end(), [&](size_t a, size_t b) {
        return math::dot(scene.Billboards[a].Position - camera_.Position, cameraForward) >
               math::dot(scene.Billboards[b].Position - camera_.Position, cameraForward);
    });
    const auto setBlend = [](BlendMode mode) {
        glBlendFunc(GL_SRC_ALPHA, mode == BlendMode::Additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
    };
    // An id that no real texture is expected to have, so the first visible billboard starts a run
    // and binds its own texture.
    TextureHandle runTexture{~0u};
    BlendMode runBlend = BlendMode::Alpha;
    for (const size_t index : s.billboardOrder) {
        const Billboard& b = scene.Billboards[index];
        // The longer side serves as the margin and covers the quad at any rotation: a 2x1 quad
        // reaches about 1.12 from its centre, and the margin is 2.
        if (!frustum.ContainsPoint(b.Position, std::max(b.Size.x, b.Size.y))) continue;
        if (!(b.Texture == runTexture) || b.Blend != runBlend) {
            // The waiting vertices belong to the old texture and blend, so they must be drawn
            // before either changes.
            s.FlushSprites(GL_TRIANGLES);
            runTexture = b.Texture;
            runBlend = b.Blend;
            glBindTexture(GL_TEXTURE_2D, s.Texture(b.Texture));
            setBlend(b.Blend);
        }
        const float c = std::cos(b.Rotation), sn = std::sin(b.Rotation);
        // Half the quad's two sides, turned in the camera plane. At 90 degrees the width runs
        // along the camera's up and the height along its negative right, a counterclockwise turn
        // on screen.
        const float3 x = (cameraRight * c + cameraUp * sn) * (b.Size.x * 0.5f);
        const float3 y = (cameraUp * c - cameraRight * sn) * (b.Size.y * 0.5f);
        // The v range is passed reversed, 1 at the bottom and 0 at the top, so an image's first
        // row appears at the upper edge.
        s.Quad(b.Position - x - y, b.Position + x - y, b.Position + x + y, b.Position - x + y, b.Color, b.Color, {0, 1}, {1, 0});
    }
    s.FlushSprites(GL_TRIANGLES);

    // Lines and beams: ribbons turned towards the camera, then one-pixel lines.
    glBindTexture(GL_TEXTURE_2D, s.white);
    for (const BlendMode mode : {BlendMode::Alpha, BlendMode::Additive}) {
        setBlend(mode);
        for (const LineSegment& line : scene.Lines) {
            // One positive width is enough for a ribbon, so a beam can taper to a point: Width 0.2
            // with EndWidth 0 ends in a tip.
            if (line.Blend != mode || !(line.Width > 0.0f || line.EndWidth > 0.0f)) continue;
            const float3 along = line.To - line.From;
            // A segment of no length has no direction to build its sides from.
            if (math::lengthsq(along) <= 0.0f) continue;
            const auto side = [&](const float3& p, float w) {
                // Perpendicular to both the segment and the line of sight from this end, so the
                // ribbon shows its broad face. A segment pointing straight at the camera gives a
                // zero cross product and uses the camera's right instead.
                return math::normalizesafe(math::cross(along, camera_.Position - p), cameraRight) * (w * 0.5f);
            };
            const float3 s0 = side(line.From, line.Width), s1 = side(line.To, line.EndWidth);
            s.Quad(line.From - s0, line.From + s0, line.To + s1, line.To - s1, line.Color, line.EndColor);
        }
        s.FlushSprites(GL_TRIANGLES);
    }
    // The loop above ends with additive blending in place.
    setBlend(BlendMode::Alpha);
    for (const LineSegment& line : scene.Lines) {
        if (line.Width > 0.0f || line.EndWidth > 0.0f) continue;
        s.sprites.push_back(SpriteVertex{line.From, {0, 0}, line.Color});
        s.sprites.push_back(SpriteVertex{line.To, {1, 0}, line.EndColor});
    }
    // The batch must hold only line vertices at this point, which the flush at the end of each
    // ribbon pass ensures.
    s.FlushSprites(GL_LINES);

    // The 2D layer in window pixels, in the order it was filled.
    if (overlay && !overlay->Quads().empty()) {
        // The layer covers the 3D picture whatever its depth, and its quads overlap in list order.
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // Puts the origin at the top left with y pointing down. In an 800x600 window (0, 0) maps
        // to the upper left corner and (400, 300) to the centre.
        const float4x4 pixels = glm::ortho(0.0f, static_cast<float>(width), static_cast<float>(height), 0.0f, -1.0f, 1.0f);
        glUniformMatrix4fv(s.spriteProgram.Uniform("uMatrix"), 1, GL_FALSE, glm::value_ptr(pixels));
        bool haveRun = false;
        const Quad2D* run = nullptr;
        for (const Quad2D& q : overlay->Quads()) {
            // Clip rectangles are compared only when both quads are clipped, so unclipped quads
            // with the same texture stay in one draw whatever their Clip holds.
            const bool sameRun = haveRun && q.Texture == run->Texture && q.Clipped == run->Clipped &&
                                 (!q.Clipped || (q.Clip.X == run->Clip.X && q.Clip.Y == run->Clip.Y &&
                                                 q.Clip.Width == run->Clip.Width && q.Clip.Height == run->Clip.Height));
            if (!sameRun) {
                s.FlushSprites(GL_TRIANGLES);
                haveRun = true;
                run = &q;
                glBindTexture(GL_TEXTURE_2D, s.Texture(q.Texture));
                if (q.Clipped) {
                    glEnable(GL_SCISSOR_TEST);
                    const GLint x = static_cast<GLint>(std::floor(q.Clip.X));
                    // Scissor rectangles count y from the bottom of the window. With a height of
                    // 720, a clip at Y 100 that is 50 high starts at 720 - 150 = 570.
                    const GLint y = static_cast<GLint>(std::floor(static_cast<float>(height) - (q.Clip.Y + q.Clip.Height)));
                    glScissor(x, y, static_cast<GLsizei>(std::ceil(q.Clip.Width)), static_cast<GLsizei>(std::ceil(q.Clip.Height)));
                } else {
                    glDisable(GL_SCISSOR_TEST);
                }
            }
            const Rect2D& a = q.Area;
            s.Quad({a.X, a.Y, 0}, {a.X + a.Width, a.Y, 0}, {a.X + a.Width, a.Y + a.Height, 0}, {a.X, a.Y + a.Height, 0}, q.Color,
                   q.Color, {q.Uv.X, q.Uv.Y}, {q.Uv.X + q.Uv.Width, q.Uv.Y + q.Uv.Height});
        }
        s.FlushSprites(GL_TRIANGLES);
        // The next frame's shadow clear runs before Render turns the scissor off, so it must not
        // be left on here.
        glDisable(GL_SCISSOR_TEST);
    }

    // The next frame's opaque meshes are drawn without setting the blend state, so they depend on
    // it being off here.
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glBindVertexArray(0);
    return s.stats;
}

// Reads the back buffer, whose contents are undefined after a swap, so call it after Render and
// before presenting. An empty size gives an empty image.
Image Renderer::ReadPixels(WindowSize size) const {
    if (size.Width <= 0 || size.Height <= 0) return {};
    Image image(size.Width, size.Height);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    std::vector<uint8_t> rows(image.Pixels.size());
    glReadPixels(0, 0, size.Width, size.Height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    const size_t stride = static_cast<size_t>(size.Width) * 4;
    for (int y = 0; y < size.Height; ++y) {
        // GL returns the bottom row first and the image wants the top row first. With a height of
        // 3, output row 0 comes from row 2 and row 2 from row 0.
        std::copy_n(rows.data() + static_cast<size_t>(size.Height - 1 - y) * stride, stride, image.Pixels.data() + static_cast<size_t>(y) * stride);
    }
    // Blending also writes to the alpha channel, so alpha is set to opaque to keep the saved
    // picture from having see-through areas.
    for (size_t i = 3; i < image.Pixels.size(); i += 4) image.Pixels[i] = 255;
    return image;
}

}  // namespace bm
