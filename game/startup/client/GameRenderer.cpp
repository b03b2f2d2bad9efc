// Gathering one frame of the shown world into a render scene, and presenting it.
#include "game/startup/client/GameRenderer.h"

#include "engine/core/Log.h"
#include "engine/ecs/BuiltinComponents.h"
#include "engine/ecs/Transforms.h"
#include "engine/ecs/World.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/render/MeshBuilder.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/UIImage.h"
#include "game/match/client/MaterialPropertyDesolve.h"
#include "game/match/client/MaterialPropertyFade.h"
#include "game/match/client/MaterialPropertySize.h"
#include "game/match/client/MaterialPropertySwitch.h"
#include "game/player/CharacterAnimator.h"
#include "game/player/CharacterInitialized.h"
#include "game/player/CharacterLook.h"
#include "game/player/RenderVisible.h"
#include "game/player/ThirdPersonCharacterComponent.h"
#include "game/player/client/CharacterMannequin.h"
#include "game/player/client/MainGameObjectCamera.h"
#include "game/weapons/ShotVisuals.h"
#include "game/world/ChangeMaterialProperty.h"
#include "game/world/PrimitiveMesh.h"
#include "game/world/SceneLight.h"
#include "game/world/SkyMaterial.h"
#include "game/world/client/MapGeometryMesh.h"
#include "game/world/client/PreviewLine.h"

#include <nlohmann/json.hpp>
#include <stb_image.h>

#include <algorithm>
#include <fstream>

namespace game {

namespace {

// Builds a render scene from the shown world each frame and presents it. RenderFrame empties the
// scene and the 2D layer, the Gather methods append to them, and the renderer then draws both
// between the window's BeginFrame and EndFrame. Meshes and materials are made on first use and
// kept in maps for the renderer's lifetime, so later frames mostly look up handles. The skeleton
// and textures are loaded once in Create, and a missing one costs only what depends on it, not the
// whole picture.
constexpr const char* kSkeletonFile = "animation/skeletons/Humanoid.json";

// A missing file and unreadable JSON both end as nullopt with an error logged. Create carries on
// regardless, and GatherCharacters then draws no characters.
std::optional<bm::Skeleton> LoadSkeleton(const std::filesystem::path& contentRoot) {
    std::ifstream file(contentRoot / kSkeletonFile);
    if (!file) {
        bm::Log::Error("[Render] No character skeleton at '{0}'", (contentRoot / kSkeletonFile).string());
        return std::nullopt;
    }
    try {
        return bm::Skeleton::FromJson(nlohmann::json::parse(file));
    } catch (const std::exception& error) {
        bm::Log::Error("[Render] The character skeleton '{0}' cannot be read: {1}", kSkeletonFile, error.what());
        return std::nullopt;
    }
}

// The character a look (or any part) belongs to: the first ancestor with the character component.
bm::Entity OwningCharacter(bm::World& world, bm::Entity entity) {
    // Depth 0 tests the entity itself, so a look placed directly on a character is found too. The
    // limit of 16 entities also ends the walk if parent links ever form a loop.
    for (int depth = 0; depth < 16 && world.Exists(entity); ++depth) {
        if (world.HasComponent<ThirdPersonCharacterComponent>(entity)) return entity;
        if (!world.HasComponent<bm::Parent>(entity)) break;
        entity = world.GetComponent<bm::Parent>(entity).Value;
    }
    return bm::Entity::Null;
}

// An entity without the component counts as visible; it is hidden only when the component is
// present and disabled.
bool IsHidden(bm::World& world, bm::Entity entity) {
    return world.HasComponent<RenderVisible>(entity) && !world.IsEnabled<RenderVisible>(entity);
}

}  // namespace

std::unique_ptr<GameRenderer> GameRenderer::Create(const bm::WindowSettings& settings, const std::filesystem::path& contentRoot) {
    std::unique_ptr<bm::Window> window = bm::Window::Create(settings);
    if (!window) return nullptr;
    // The window comes first because the GL renderer needs the context that comes with it.
    std::unique_ptr<bm::Renderer> renderer = bm::Renderer::Create();
    if (!renderer) return nullptr;
    std::unique_ptr<GameRenderer> game(new GameRenderer());
    game->window_ = std::move(window);
    game->renderer_ = std::move(renderer);
    game->skeleton_ = LoadSkeleton(contentRoot);
    bm::Material white;
    // One plain material shared by the character looks. What differs between characters travels in
    // each instance's properties instead.
    game->lookMaterial_ = game->renderer_->CreateMaterial(white);
    // Made by brackmoor-content-tool; tinted by each surface's colour.
    game->groundTexture_ = game->LoadTexture(contentRoot / "textures/Ground.png");
    game->roadTexture_ = game->LoadTexture(contentRoot / "textures/Road.png");
    game->wallTexture_ = game->LoadTexture(contentRoot / "textures/Wall.png");
    bm::Log::Info("[Render] Window open on the '{0}' video driver", game->window_->VideoDriver());
    return game;
}

// Members are destroyed in reverse order of declaration, so renderer_ goes before window_ and its
// GL context. Keep window_ declared first. The definition stands here rather than in the header.
GameRenderer::~GameRenderer() = default;

bm::TextureHandle GameRenderer::LoadTexture(const std::filesystem::path& file) {
    int width = 0, height = 0, channels = 0;
    // The final 4 asks stb_image for RGBA whatever the file holds, which is why the copy below
    // counts four bytes per pixel and does not look at channels. A 256 by 128 image is 131072
    // bytes.
    stbi_uc* pixels = stbi_load(file.string().c_str(), &width, &height, &channels, 4);
    if (pixels == nullptr) {
        bm::Log::Warning("[Render] No texture at '{0}'; the surface is drawn plain", file.string());
        // The empty handle is an accepted value: ColorMaterial takes the same one as its default
        // for untextured surfaces.
        return {};
    }
    bm::Image image(width, height);
    std::copy(pixels, pixels + static_cast<size_t>(width) * static_cast<size_t>(height) * 4, image.Pixels.begin());
    stbi_image_free(pixels);
    return renderer_->CreateTexture(image);
}

bm::MaterialHandle GameRenderer::ColorMaterial(const bm::float4& color, const bm::float4& emission, bm::TextureHandle texture) {
    // Floats are compared exactly, so a colour that changes a little each frame would add a new
    // material each time. Entries are not removed while the renderer lives; callers should pass
    // colours from a small, steady set.
    const auto key = std::make_tuple(color.r, color.g, color.b, color.a, emission.r, emission.g, emission.b, texture.Id);
    const auto found = materials_.find(key);
    if (found != materials_.end()) return found->second;
    bm::Material material;
    material.BaseColor = color;
    material.Emission = emission;
    material.Texture = texture;
    return materials_[key] = renderer_->CreateMaterial(material);
}

void GameRenderer::GatherEnvironment() {
    bm::RenderEnvironment& environment = scene_.Environment;
    const ChangeMaterialProperty* cycle = ChangeMaterialProperty::Instance;
    // Full day is the default, used when there is no cycle behaviour or it has no sky material.
    float blend = 1.0f;
    if (cycle != nullptr && cycle->material != nullptr) {
        const SkyMaterial& sky = *cycle->material;
        // 0 is night (the A colours) and 1 is day (the B colours). Clamping keeps the ambient sum
        // and the fog interpolation below within their two ends.
        blend = std::clamp(sky.GetFloat(SkyMaterial::kBlendProperty, 1.0f), 0.0f, 1.0f);
        environment.Sky.ZenithA = sky.nightZenith;
        environment.Sky.HorizonA = sky.nightHorizon;
        environment.Sky.ZenithB = sky.dayZenith;
        environment.Sky.HorizonB = sky.dayHorizon;
    }
    environment.Sky.Blend = blend;
    if (cycle != nullptr && cycle->directionLightRef != nullptr) {
        const SceneLight& light = *cycle->directionLightRef;
        environment.Sun.Rotation = light.Object().WorldRotation();
        environment.Sun.Color = light.color;
        environment.Sun.Intensity = light.intensity;
    }
    // Night keeps enough ambient light to make the map out; the fog takes the horizon's colour.
    const float ambient = 0.08f + 0.24f * blend;
    environment.Ambient = {ambient, ambient * 1.05f, ambient * 1.15f, 1.0f};
    // Uses the same blend as the sky, so distant geometry fades into the horizon behind it at any
    // time of day.
    environment.Fog.Color = bm::math::lerp(environment.Sky.HorizonA, environment.Sky.HorizonB, blend);
}

void GameRenderer::GatherMap(bm::World& world) {
    // The map is drawn from its static physics colliders, so what is seen matches what is collided
    // with. Colliders that are invalid, not solid or hidden are passed over.
    world.Query<const bm::PhysicsCollider, const bm::LocalToWorld, const bm::PhysicsStatic>().ForEach(
        [&](bm::Entity entity, const bm::PhysicsCollider& collider, const bm::LocalToWorld& pose, const bm::PhysicsStatic&) {
            if (!collider.IsValid() || !collider.Value->Material().IsSolid() || IsHidden(world, entity)) return;
            // Keyed by the collider's address, so entities sharing one collider share one mesh.
            // The key stands for the shape as it was when first seen: a collider altered in place
            // would keep its old mesh.
            auto found = colliderMeshes_.find(collider.Value);
            if (found == colliderMeshes_.end()) {
                const bm::MeshData mesh = MapGeometryMesh::Build(*collider.Value);
                // A collider that yields no vertices is stored with an empty handle, so it is
                // skipped from then on without being built again each frame.
                found = colliderMeshes_.emplace(collider.Value, mesh.Vertices.empty() ? bm::MeshHandle{} : renderer_->CreateMesh(mesh)).first;
            }
            if (!found->second) return;
            const MapSurface surface = MapGeometryMesh::SurfaceOf(*collider.Value);
            bm::MeshInstance instance;
            instance.Mesh = found->second;
            const bm::TextureHandle texture = surface == MapSurface::Ground ? groundTexture_
                                              : surface == MapSurface::Road ? roadTexture_
                                              : surface == MapSurface::Building ? wallTexture_
                                                                                : bm::TextureHandle{};
            // The multiplication wraps at 32 bits and spreads neighbouring indices far apart:
            // index 1 gives 20737779 and index 2 gives 7921126. The result depends on the index
            // alone, so an entity keeps its colour variation from frame to frame.
            instance.Material = ColorMaterial(MapGeometryMesh::ColorOf(surface, (static_cast<uint32_t>(entity.Index) * 2654435761u) >> 7),
                                              bm::float4(0.0f), texture);
            instance.LocalToWorld = pose.Value;
            // Ground and road receive shadows from the rest of the map but are left out as
            // casters.
            instance.CastShadows = surface != MapSurface::Ground && surface != MapSurface::Road;
            scene_.Meshes.push_back(instance);
        });
}

void GameRenderer::GatherCharacters(bm::World& world) {
    if (!skeleton_) return;
    world.Query<const CharacterLook, const bm::LocalToWorld>().ForEach([&](bm::Entity entity, const CharacterLook& look,
                                                                             const bm::LocalToWorld& lookPose) {
        const bm::Entity character = OwningCharacter(world, entity);
        // Until the client has kept one look per character, every look sits on it: none is shown.
        if (character.IsNull() || !world.HasComponent<CharacterInitialized>(character) || IsHidden(world, entity)) return;
        // The look's index alone is the key, so two looks with the same index get the mesh built
        // from whichever came first.
        auto found = lookMeshes_.find(look.Index);
        if (found == lookMeshes_.end()) found = lookMeshes_.emplace(look.Index, renderer_->CreateMesh(CharacterMannequin::Build(*skeleton_, look))).first;
        if (!found->second) return;

        bm::MeshInstance instance;
        instance.Mesh = found->second;
        instance.Material = lookMaterial_;
        // The character's own pose places the mesh; the look's pose is used only if the character
        // has none.
        instance.LocalToWorld = world.HasComponent<bm::LocalToWorld>(character) ? world.GetComponent<bm::LocalToWorld>(character).Value
                                                                               : lookPose.Value;
        // Taken before the resize, so it marks where this character's block of matrices starts.
        // With 50 joints, the first character starts at 0 and the second at 50.
        instance.FirstJoint = static_cast<uint32_t>(scene_.JointMatrices.size());
        instance.JointCount = static_cast<uint32_t>(skeleton_->JointCount());
        // Identity matrices leave the mesh in its bind pose, which is what shows if the animator
        // below is absent or not ready.
        scene_.JointMatrices.resize(scene_.JointMatrices.size() + skeleton_->JointCount(), bm::float4x4(1.0f));
        if (world.HasComponent<CharacterAnimator>(character)) {
            const auto& animator = world.GetComponentObject<CharacterAnimator>(character).Animator;
            // Equal joint counts are required because the span below is sized for this renderer's
            // skeleton. An animator that has not been updated yet has no pose to give.
            if (animator && animator->GetSkeleton().JointCount() == skeleton_->JointCount() && animator->LastUpdatedFrame()) {
                // The span is made after the resize, which may move the vector's storage.
                animator->ComputeSkinningMatrices(std::span<bm::float4x4>(scene_.JointMatrices).subspan(instance.FirstJoint, instance.JointCount));
            }
        }
        // These values are read from the look entity, not from the character that owns it. A
        // component that is absent leaves its property unset on the instance.
        if (world.HasComponent<MaterialPropertyDesolve>(entity)) instance.Properties.Set(bm::MaterialProperty::Desolve, world.GetComponent<MaterialPropertyDesolve>(entity).Value);
        if (world.HasComponent<MaterialPropertyFade>(entity)) instance.Properties.Set(bm::MaterialProperty::Fade, world.GetComponent<MaterialPropertyFade>(entity).Value);
        if (world.HasComponent<MaterialPropertySize>(entity)) instance.Properties.Set(bm::MaterialProperty::Size, world.GetComponent<MaterialPropertySize>(entity).Value);
        if (world.HasComponent<MaterialPropertySwitch>(entity)) instance.Properties.Set(bm::MaterialProperty::Switch, world.GetComponent<MaterialPropertySwitch>(entity).Value);
        scene_.Meshes.push_back(instance);
    });
}

void GameRenderer::GatherPrimitives(bm::World& world) {
    world.Query<const PrimitiveMesh, const bm::LocalToWorld>().ForEach([&](bm::Entity entity, const PrimitiveMesh& primitive,
                                                                             const bm::LocalToWorld& pose) {
        if (IsHidden(world, entity)) return;
        // Colour is not part of the key: primitives of the same shape and size share a mesh and
        // differ by material.
        const auto key = std::make_tuple(static_cast<int32_t>(primitive.Shape), primitive.Size.x, primitive.Size.y, primitive.Size.z);
        auto found = primitiveMeshes_.find(key);
        if (found == primitiveMeshes_.end()) {
            bm::MeshBuilder builder;
            const bm::float3 s = primitive.Size;
            switch (primitive.Shape) {
                case PrimitiveShape::Box: builder.Box(s); break;
                // Size.x is a diameter, hence the half: 0.4 gives a radius of 0.2. A sphere
                // ignores y and z, while the capsule and cylinder pass y as their second measure.
                case PrimitiveShape::Sphere: builder.Sphere(0.5f * s.x, {}, 16, 10); break;
                case PrimitiveShape::Capsule: builder.Capsule(0.5f * s.x, s.y, {}, 12, 8); break;
                case PrimitiveShape::Cylinder: builder.Cylinder(0.5f * s.x, s.y, {}, 12); break;
            }
            found = primitiveMeshes_.emplace(key, renderer_->CreateMesh(builder.Build())).first;
        }
        if (!found->second) return;
        bm::MeshInstance instance;
        instance.Mesh = found->second;
        instance.Material = ColorMaterial(primitive.Color, primitive.Emission);
        instance.LocalToWorld = pose.Value;
        scene_.Meshes.push_back(instance);
    });
}

void GameRenderer::GatherShotVisuals(bm::World& world) {
    // A tracer's z axis holds its stretch, drawn back from its head; a beam's spans the shot.
    world.Query<const BulletShotVisuals, const bm::LocalToWorld>().ForEach([&](const BulletShotVisuals&, const bm::LocalToWorld& pose) {
        const bm::float3 head = pose.Position();
        // Forward has to keep the matrix's scale here, since its length is the tracer's length.
        // With the head at z = 10 and a z axis of length 3, the tail is at z = 7.
        const bm::float3 tail = head - pose.Forward();
        scene_.Lines.push_back({tail, head, {1.0f, 0.75f, 0.3f, 0.0f}, {1.0f, 0.95f, 0.6f, 1.0f}, 0.05f, 0.05f, bm::BlendMode::Additive});
    });
    world.Query<const LazerShotVisuals, const bm::LocalToWorld>().ForEach([&](const LazerShotVisuals&, const bm::LocalToWorld& pose) {
        // The x axis's length scales the beam's thickness: at scale 1 it is 0.1 wide and at 0.5 it
        // is 0.05, so shrinking that axis thins the beam.
        const float width = 0.1f * glm::length(pose.Right());
        const bm::float3 from = pose.Position();
        scene_.Lines.push_back({from, from + pose.Forward(), {0.3f, 0.9f, 1.0f, 1.0f}, {0.3f, 0.9f, 1.0f, 1.0f}, width, width,
                                bm::BlendMode::Additive});
    });
}

void GameRenderer::GatherSceneObjects(const bm::SceneManager& scenes) {
    // Preview lines join the tracers and beams in the 3D scene, while UI images go to the overlay.
    for (const PreviewLine* line : scenes.FindBehaviours<PreviewLine>()) line->AppendSegments(scene_.Lines);
    for (const bm::UIImage* image : scenes.FindBehaviours<bm::UIImage>()) {
        if (image->IsActiveAndEnabled()) image->Draw(overlay_);
    }
}

bm::FrameStats GameRenderer::RenderFrame(bm::World* world, const std::optional<std::filesystem::path>& screenshot) {
    // The Gather methods only append meshes, lines and joint matrices, so without this the
    // previous frame's would be drawn again.
    scene_.Clear();
    overlay_.Clear();
    GatherEnvironment();
    // The camera is copied. While no camera instance exists, the renderer keeps the last one it
    // was given.
    if (const bm::RenderCamera* camera = MainGameObjectCamera::cameraInstance) renderer_->MainCamera() = *camera;
    if (world != nullptr && world->IsCreated()) {
        GatherMap(*world);
        GatherCharacters(*world);
        GatherPrimitives(*world);
        GatherShotVisuals(*world);
    }
    // Outside the world check, so menus and other scene images are drawn even when there is no
    // world to show.
    if (scenes_ != nullptr) GatherSceneObjects(*scenes_);
    const bm::WindowSize size = window_->BeginFrame();
    const bm::FrameStats stats = renderer_->Render(scene_, &overlay_, size);
    if (screenshot) {
        // Pixels are read after rendering and before EndFrame presents, while the finished frame
        // is still in the back buffer. A failed write logs nothing here and the frame goes on.
        if (bm::WritePng(renderer_->ReadPixels(size), *screenshot)) bm::Log::Info("[Render] Screenshot written to '{0}'", screenshot->string());
    }
    window_->EndFrame();
    return stats;
}

}  // namespace game
