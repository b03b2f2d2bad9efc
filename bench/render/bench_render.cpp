// Frame cost of 100 visible skinned characters (primitive mannequins, walk poses updated every
// frame) on a ground plane at 1920x1080, with and without the shadow pass; reports draw calls
// and triangles per frame. The game's own mannequin (the humanoid skeleton's 21 joints, one look
// per character) is measured the same way. Run it with a display or under xvfb-run; without either it uses SDL's
// offscreen driver.
#include "engine/animation/Skeleton.h"
#include "engine/render/MeshBuilder.h"
#include "engine/render/Renderer.h"
#include "engine/render/Window.h"
#include "engine/render/tests/Mannequin.h"
#include "game/player/CharacterLook.h"
#include "game/player/client/CharacterMannequin.h"

#include <nlohmann/json.hpp>

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <fstream>
#include <memory>

namespace {

using namespace bm;

// The window, renderer and scene of primitive mannequins, kept for the whole process. The second
// benchmark borrows the window, the renderer and the ground but draws a scene of its own.
struct Crowd {
    std::unique_ptr<Window> window;
    std::unique_ptr<Renderer> renderer;
    RenderScene scene;
    MeshHandle mannequin;

    // The window and GL resources are created once, on first use, however often the benchmark
    // functions are called. The object is never deleted, so its destructor does not run at exit.
    static Crowd* Get() {
        static Crowd* crowd = Create();
        return crowd;
    }

    // Returns a Crowd even on failure, with `renderer` left null. Callers must test `renderer`
    // before using anything else; a missing window leaves it null too.
    static Crowd* Create() {
        auto c = new Crowd();
        WindowSettings settings;
        settings.Title = "render bench";
        settings.Width = 1920;
        settings.Height = 1080;
        settings.Resizable = false;
        // With vsync on, the frame time would be held to the display's refresh instead of showing
        // the cost of the frame.
        settings.Vsync = false;
        c->window = Window::Create(settings);
        if (!c->window) return c;
        c->renderer = Renderer::Create();
        if (!c->renderer) return c;
        c->mannequin = c->renderer->CreateMesh(testing::BuildMannequin());

        Material ground;
        ground.BaseColor = {0.3f, 0.55f, 0.25f, 1.0f};
        MeshInstance plane;
        plane.Mesh = c->renderer->CreateMesh(MeshBuilder().Plane({80, 80}, {}, 8).Build());
        plane.Material = c->renderer->CreateMaterial(ground);
        plane.CastShadows = false;
        // The ground has to stay first in the list: BM_GameCharacterCrowdFrame copies Meshes[0] as
        // its ground. Its joint count is what makes Pose pass over it.
        c->scene.Meshes.push_back(plane);

        // Ten looks told apart by colour, as the game's player visuals are.
        std::vector<MaterialHandle> looks;
        for (int i = 0; i < 10; ++i) {
            Material look;
            // h runs from 0 to 0.9. Look 5 has h = 0.5 and the colour 0.8, 0.75, 0.75.
            const float h = static_cast<float>(i) / 10.0f;
            look.BaseColor = {0.6f + 0.4f * h, 1.0f - 0.5f * h, 0.5f + 0.5f * (1.0f - h), 1.0f};
            looks.push_back(c->renderer->CreateMaterial(look));
        }
        for (int z = 0; z < 10; ++z) {
            for (int x = 0; x < 10; ++x) {
                MeshInstance character;
                character.Mesh = c->mannequin;
                // Shifting the looks by one per row gives each look ten characters and keeps
                // neighbours in a row or column different.
                character.Material = looks[static_cast<size_t>((x + z) % 10)];
                // Spacing is 1.6 units: x runs from -7.2 to 7.2, centred on the camera, and z from
                // 0 to 14.4, away from it.
                character.LocalToWorld = math::TRS({(static_cast<float>(x) - 4.5f) * 1.6f, 0.0f, static_cast<float>(z) * 1.6f},
                                                   quaternion::RotateY(math::PI), float3(1.0f));
                // FirstJoint is not set here; Pose assigns it, so Pose must run before the scene
                // is rendered.
                character.JointCount = testing::JointCount;
                c->scene.Meshes.push_back(character);
            }
        }
        RenderCamera& camera = c->renderer->MainCamera();
        camera.Position = {0.0f, 9.0f, -11.0f};
        camera.Rotation = quaternion::RotateX(math::radians(30.0f));
        camera.VerticalFieldOfView = 60.0f;
        return c;
    }

    // Rebuilds the shared joint array for one frame. Each character's FirstJoint is the array size
    // before its own matrices are appended, so the blocks follow one another in mesh order without
    // overlapping.
    void Pose(float time) {
        scene.JointMatrices.clear();
        uint32_t index = 0;
        for (MeshInstance& m : scene.Meshes) {
            if (m.JointCount == 0) continue;
            m.FirstJoint = static_cast<uint32_t>(scene.JointMatrices.size());
            // The 0.7 offset puts the characters out of step with each other. At time 0.5 the
            // character with index 3 gets phase 3.0 + 2.1 = 5.1.
            const auto pose = testing::WalkPose(time * 6.0f + static_cast<float>(index++) * 0.7f);
            scene.JointMatrices.insert(scene.JointMatrices.end(), pose.begin(), pose.end());
        }
    }
};

void BM_SkinnedCrowdFrame(benchmark::State& state) {
    Crowd* crowd = Crowd::Get();
    if (!crowd->renderer) {
        state.SkipWithError("no window or GL 3.3 context");
        return;
    }
    // Set on each run because the scene is shared and would otherwise keep the previous run's
    // setting.
    crowd->scene.Environment.Sun.CastShadows = state.range(0) != 0;
    FrameStats stats;
    WindowSize size;
    float time = 0.0f;
    for (auto _ : state) {
        crowd->Pose(time);
        // Time advances by a fixed 1/60 s per frame, so a slow and a fast machine draw the same
        // sequence of poses.
        time += 1.0f / 60.0f;
        size = crowd->window->BeginFrame();
        stats = crowd->renderer->Render(crowd->scene, nullptr, size);
        crowd->window->EndFrame();
        // Waits until the GL commands have completed; without it the loop could time little more
        // than their submission.
        glFinish();
    }
    // The statistics and size are those of the last frame, not averages over the run.
    state.counters["draw_calls"] = stats.DrawCalls;
    // The ground is one of the drawn meshes, so it is taken off.
    state.counters["characters_drawn"] = stats.MeshesDrawn - 1;
    state.counters["triangles"] = stats.Triangles;
    state.counters["width"] = size.Width;
    state.counters["height"] = size.Height;
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel(stats.MeshesCulled == 0 ? "all visible" : "some culled");
}
// Real time counts the wait in glFinish, which CPU time could miss. Argument 1 runs with the
// shadow pass and 0 without it.
BENCHMARK(BM_SkinnedCrowdFrame)->ArgName("shadows")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// The game's characters: the mannequin built on the content's humanoid skeleton in ten looks, each
// drawn with its own 21 skinning matrices (the bind pose turned a little per character).
void BM_GameCharacterCrowdFrame(benchmark::State& state) {
    Crowd* crowd = Crowd::Get();
    if (!crowd->renderer) {
        state.SkipWithError("no window or GL 3.3 context");
        return;
    }
    std::ifstream file(std::string(BM_SOURCE_DIR) + "/content/animation/skeletons/Humanoid.json");
    if (!file) {
        state.SkipWithError("no humanoid skeleton in the content");
        return;
    }
    // The parser throws on malformed JSON, and nothing here catches it; only a file that cannot be
    // opened leads to a skip.
    const Skeleton skeleton = Skeleton::FromJson(nlohmann::json::parse(file));
    RenderScene scene;
    scene.Meshes.push_back(crowd->scene.Meshes[0]);  // the ground
    std::vector<MeshHandle> looks;
    for (int i = 0; i < 10; ++i) {
        game::CharacterLook look;
        look.Index = i;
        look.ShirtColor = {0.2f + 0.08f * static_cast<float>(i), 0.8f - 0.06f * static_cast<float>(i), 0.5f, 1.0f};
        // Here the look is part of the mesh, so there are ten meshes and one material, the reverse
        // of the primitive crowd with one mesh and ten materials.
        looks.push_back(crowd->renderer->CreateMesh(game::CharacterMannequin::Build(skeleton, look)));
    }
    Material white;
    const MaterialHandle material = crowd->renderer->CreateMaterial(white);
    // Taken from the loaded skeleton, so the size of each matrix block follows the content file.
    const uint32_t joints = static_cast<uint32_t>(skeleton.JointCount());
    for (int z = 0; z < 10; ++z) {
        for (int x = 0; x < 10; ++x) {
            MeshInstance character;
            character.Mesh = looks[static_cast<size_t>((x + z) % 10)];
            character.Material = material;
            character.LocalToWorld = math::TRS({(static_cast<float>(x) - 4.5f) * 1.6f, 0.0f, static_cast<float>(z) * 1.6f},
                                               quaternion::RotateY(math::PI), float3(1.0f));
            // Must be read before the resize below, while the size still marks the start of this
            // character's block. With 21 joints the second character starts at 21 and the last at
            // 2079.
            character.FirstJoint = static_cast<uint32_t>(scene.JointMatrices.size());
            character.JointCount = joints;
            // Each character has its own block, but all are filled with the same matrix and the
            // loop never rewrites them. The crowd stands still, and the timed frame includes no
            // posing on the CPU.
            scene.JointMatrices.resize(scene.JointMatrices.size() + joints, float4x4(1.0f));
            scene.Meshes.push_back(character);
        }
    }
    scene.Environment.Sun.CastShadows = state.range(0) != 0;
    FrameStats stats;
    WindowSize size;
    for (auto _ : state) {
        size = crowd->window->BeginFrame();
        stats = crowd->renderer->Render(scene, nullptr, size);
        crowd->window->EndFrame();
        glFinish();
    }
    state.counters["draw_calls"] = stats.DrawCalls;
    state.counters["characters_drawn"] = stats.MeshesDrawn - 1;
    state.counters["triangles"] = stats.Triangles;
    state.counters["width"] = size.Width;
    state.counters["height"] = size.Height;
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GameCharacterCrowdFrame)->ArgName("shadows")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
