// Renders small scenes in a real GL context (Mesa under Xvfb in CI) and checks pixels where the
// scene puts things: sky, ground, boxes, a posed skinned mannequin, a beam, text, shadows,
// property overrides, render-enable and culling. Skips when no window can be had at all.
#include "engine/core/Log.h"
#include "engine/render/MeshBuilder.h"
#include "engine/render/Renderer.h"
#include "engine/render/Window.h"
#include "engine/render/tests/Mannequin.h"
#include "engine/core/LogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace bm {
namespace {

// Draws real frames and judges them by reading pixels back. One window and one renderer serve the
// whole suite, while the camera, scene and overlay are put back to known values before each test.
// A test fills the scene, Draw renders it and stores the frame's counters in stats, and At
// projects a world point through the current camera to find the pixel to check. Colour checks use
// margins instead of exact values, because lighting and blending alter the material colours.
constexpr int Width = 640;
constexpr int Height = 360;

// Channels are plain int, so differences such as p.r - p.g can go negative and weighted sums can
// pass 255.
struct Pixel {
    int r, g, b;
};

// Fixture that owns the shared window and renderer through raw static pointers, and holds a scene,
// an overlay and stats that are new for each test because GoogleTest builds a fresh fixture object
// every time.
class RendererTest : public ::testing::Test {
protected:
    // GoogleTest calls this once before the suite's first test. The renderer is created only when
    // a window exists; otherwise both pointers stay null and SetUp skips each test.
    static void SetUpTestSuite() {
        WindowSettings settings;
        settings.Title = "render tests";
        settings.Width = Width;
        settings.Height = Height;
        settings.Vsync = false;
        window_ = Window::Create(settings).release();
        if (window_) renderer_ = Renderer::Create().release();
    }
    // Deletes in the reverse of creation order, so the window still exists while the renderer
    // cleans up. Deleting null is harmless when creation failed.
    static void TearDownTestSuite() {
        delete renderer_;
        delete window_;
        renderer_ = nullptr;
        window_ = nullptr;
    }

    // A missing window skips the test, but a window without a renderer is a failure. Either way
    // the test body doesn't run, so tests may use both pointers unchecked. Resetting the camera
    // matters because it belongs to the shared renderer and would otherwise carry over from the
    // previous test.
    void SetUp() override {
        if (!window_) GTEST_SKIP() << "no window or GL 3.3 context on this machine";
        ASSERT_NE(renderer_, nullptr);
        RenderCamera& camera = renderer_->MainCamera();
        // The camera stands 5 units back and looks along positive z, tilted down a little. The
        // faces it sees on a box are therefore the ones at the lower z, which is why the tests
        // sample at the box's centre z minus half its depth.
        camera.Position = {0.0f, 1.6f, -5.0f};
        camera.Rotation = quaternion::RotateX(math::radians(5.0f));
        camera.VerticalFieldOfView = 60.0f;
        scene.Clear();
        scene.Environment = RenderEnvironment{};
        overlay.Clear();
    }

    static MeshHandle Mesh(const MeshData& data) {
        const MeshHandle h = renderer_->CreateMesh(data);
        EXPECT_TRUE(h);
        return h;
    }
    // The function-local static uploads the mesh on first use and hands the same handle to later
    // tests, which works because the renderer lives as long as the suite.
    static MeshHandle BoxMesh() {
        static MeshHandle h = Mesh(MeshBuilder().Box({1, 1, 1}).Build());
        return h;
    }
    static MeshHandle GroundMesh() {
        static MeshHandle h = Mesh(MeshBuilder().Plane({60, 60}, {}, 4).Build());
        return h;
    }
    // Every call creates another material, so tests that don't need a new one keep the handle in a
    // static.
    static MaterialHandle Flat(const float4& color) {
        Material m;
        m.BaseColor = color;
        return renderer_->CreateMaterial(m);
    }

    void AddGround() {
        static MaterialHandle green = Flat({0.3f, 0.6f, 0.25f, 1.0f});
        MeshInstance ground;
        ground.Mesh = GroundMesh();
        ground.Material = green;
        ground.CastShadows = false;
        scene.Meshes.push_back(ground);
    }
    // The returned reference points into scene.Meshes and may dangle after the next push_back, so
    // set properties through it before adding anything else.
    MeshInstance& AddBox(const float3& at, MaterialHandle material, const float3& scale = float3(1.0f)) {
        MeshInstance box;
        box.Mesh = BoxMesh();
        box.Material = material;
        box.LocalToWorld = math::TRS(at, quaternion::identity(), scale);
        scene.Meshes.push_back(box);
        return scene.Meshes.back();
    }

    // Renders one frame of the current scene and returns its pixels, leaving the counters in
    // stats. The pixels are read between BeginFrame and EndFrame, while the frame is still the
    // current one. With a name given, the picture is also written as a PNG, and the size check
    // catches a file with next to nothing in it.
    Image Draw(const char* screenshot = nullptr) {
        const WindowSize size = window_->BeginFrame();
        EXPECT_EQ(size.Width, Width);
        EXPECT_EQ(size.Height, Height);
        stats = renderer_->Render(scene, &overlay, size);
        Image image = renderer_->ReadPixels(size);
        window_->EndFrame();
        if (screenshot) {
            const std::filesystem::path path = std::filesystem::path(BM_BINARY_DIR) / "render-tests" / screenshot;
            EXPECT_TRUE(WritePng(image, path));
            EXPECT_GT(std::filesystem::file_size(path), 1000u);
        }
        return image;
    }

    // Where a world point lands in the picture (top-left origin).
    static std::pair<int, int> ToPixel(const float3& world) {
        // The cast keeps the aspect ratio at about 1.78; integer division of 640 by 360 would give
        // 1 and shift every sampled point sideways.
        const float4 clip = renderer_->MainCamera().ViewProjection(static_cast<float>(Width) / Height) * float4(world, 1.0f);
        const float3 ndc = float3(clip) / clip.w;
        // Maps -1..1 to pixels and flips y, since normalised coordinates grow upwards and picture
        // rows downwards. For example (-0.5, 0.5) becomes x = 0.25 * 640 = 160 and y = 0.25 * 360
        // = 90.
        return {static_cast<int>((ndc.x * 0.5f + 0.5f) * Width), static_cast<int>((0.5f - ndc.y * 0.5f) * Height)};
    }
    static Pixel At(const Image& image, const float3& world) {
        const auto [x, y] = ToPixel(world);
        return AtPixel(image, x, y);
    }
    static Pixel AtPixel(const Image& image, int x, int y) {
        const auto p = image.Pixel(x, y);
        return {p[0], p[1], p[2]};
    }
    // Integer brightness with weights 3, 6 and 1 out of 10: white gives 255, pure green 153 and
    // pure blue 25.
    static int Luminance(const Pixel& p) { return (p.r * 3 + p.g * 6 + p.b) / 10; }

    static Window* window_;
    static Renderer* renderer_;
    RenderScene scene;
    Layer2D overlay;
    FrameStats stats;
};

Window* RendererTest::window_ = nullptr;
Renderer* RendererTest::renderer_ = nullptr;

// The green-blue gap is what separates orange from red: (200, 120, 60) passes, while (230, 25, 25)
// fails because g - b is 0. White fails on the red-green gap.
bool IsOrange(const Pixel& p) {
    return p.r > 150 && p.r - p.g > 50 && p.g - p.b > 20;
}

bool IsSky(const Pixel& p) {
    return p.b > p.r + 40 && p.b > p.g;
}

::testing::AssertionResult Dominant(const Pixel& p, char channel, int by = 40) {
    const int c = channel == 'r' ? p.r : channel == 'g' ? p.g : p.b;
    // o1 and o2 are the two channels not asked about: green and blue for 'r', red and blue for
    // 'g', red and green for 'b'.
    const int o1 = channel == 'r' ? p.g : p.r;
    const int o2 = channel == 'b' ? p.g : p.b;
    // The channel must lead both others by at least the margin. With 40, (120, 60, 70) counts as
    // red since 120 reaches both 100 and 110.
    if (c >= o1 + by && c >= o2 + by) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << p.r << ", " << p.g << ", " << p.b << ") is not " << channel;
}

TEST_F(RendererTest, DrawsTheSceneWhereItIs) {
    AddGround();
    AddBox({-2.0f, 0.5f, 1.0f}, Flat({0.9f, 0.1f, 0.1f, 1.0f}));
    AddBox({2.0f, 0.5f, 1.0f}, Flat({0.1f, 0.2f, 0.95f, 1.0f}));
    // Textured: a flat yellow picture on a white material.
    Image yellow(2, 2);
    for (int i = 0; i < 4; ++i) yellow.SetPixel(i % 2, i / 2, {230, 230, 50, 255});
    Material textured;
    textured.Texture = renderer_->CreateTexture(yellow);
    ASSERT_TRUE(textured.Texture);
    // At z = 4 with depth 0.8, the face towards the camera lies at z = 3.6, where the yellow check
    // samples it.
    AddBox({0.0f, 0.4f, 4.0f}, renderer_->CreateMaterial(textured), {1.5f, 0.8f, 0.8f});

    // A particle: a camera-facing quad with a picture, tinted.
    Image dot(4, 4);
    for (int i = 0; i < 16; ++i) dot.SetPixel(i % 4, i / 4, {255, 255, 255, 255});
    Billboard particle;
    particle.Position = {-3.5f, 2.0f, 1.0f};
    particle.Size = {0.6f, 0.6f};
    particle.Color = {0.0f, 1.0f, 1.0f, 1.0f};
    particle.Texture = renderer_->CreateTexture(dot, {false, false, false});
    scene.Billboards.push_back(particle);

    // The mannequin with its right arm raised straight up and its left arm hanging.
    static const MeshHandle mannequin = Mesh(testing::BuildMannequin());
    static const MaterialHandle white = Flat(float4(1.0f));
    auto pose = testing::WalkPose(0.0f);
    // Half a turn about the arm's joint takes it from hanging to straight up, so the skinning
    // result shows at a clearly different place.
    pose[testing::RightArm] = testing::TurnAbout(testing::RightArm, quaternion::RotateZ(math::PI));
    MeshInstance character;
    character.Mesh = mannequin;
    character.Material = white;
    // Taken before the insert, so it is the index of the first matrix this pose adds; afterwards
    // it would point past them.
    character.FirstJoint = static_cast<uint32_t>(scene.JointMatrices.size());
    character.JointCount = testing::JointCount;
    scene.JointMatrices.insert(scene.JointMatrices.end(), pose.begin(), pose.end());
    scene.Meshes.push_back(character);

    LineSegment beam;
    beam.From = {-3.0f, 2.6f, 2.0f};
    beam.To = {3.0f, 2.6f, 2.0f};
    beam.Color = beam.EndColor = {1.0f, 0.0f, 1.0f, 1.0f};
    beam.Width = beam.EndWidth = 0.12f;
    scene.Lines.push_back(beam);
    LineSegment thin;
    // Lifted 0.02 above the ground at y = 0, so the two don't compete for the same depth. Width is
    // left at its default here, unlike the beam's 0.12.
    thin.From = {-3.0f, 0.02f, -1.0f};
    thin.To = {3.0f, 0.02f, -1.0f};
    thin.Color = thin.EndColor = {1.0f, 1.0f, 1.0f, 1.0f};
    scene.Lines.push_back(thin);

    const std::unique_ptr<Font> font = Font::Load(Font::DefaultPath, 28.0f);
    ASSERT_NE(font, nullptr);
    const TextureHandle atlas = renderer_->CreateTexture(font->Atlas(), {true, false, false});
    // The dark panel covers x 8 to 228 and y 8 to 52, which contains the whole region counted for
    // bright pixels below. Without it a pale sky could be counted as text.
    overlay.AddQuad({8, 8, 220, 44}, {0.0f, 0.0f, 0.0f, 0.8f});
    overlay.AddText(*font, atlas, "Brackmoor", {16, 14}, {1.0f, 1.0f, 1.0f, 1.0f});
    // A quad wider than its clip: only the clipped part shows.
    overlay.PushClip({560, 300, 40, 40});
    // The quad covers x 500 to 640 and y 280 to 360, the clip x 560 to 600 and y 300 to 340. The
    // probes at (520, 320) and (580, 290) lie inside the quad but outside the clip, so red there
    // would mean clipping failed.
    overlay.AddQuad({500, 280, 140, 80}, {1.0f, 0.0f, 0.0f, 1.0f});
    overlay.PopClip();

    const Image image = Draw("scene.png");

    EXPECT_TRUE(IsSky(AtPixel(image, Width / 2, 2))) << "sky at the top";
    EXPECT_TRUE(Dominant(At(image, {0.0f, 0.0f, -2.5f}), 'g')) << "ground in front";
    EXPECT_TRUE(Dominant(At(image, {-2.0f, 0.5f, 0.5f}), 'r')) << "red box";
    EXPECT_TRUE(Dominant(At(image, {2.0f, 0.5f, 0.5f}), 'b')) << "blue box";
    EXPECT_TRUE(Dominant(At(image, {0.0f, 1.15f, -0.2f}), 'b', 30)) << "mannequin's shirt";
    EXPECT_TRUE(IsOrange(At(image, {0.32f, 1.85f, -0.05f}))) << "raised sleeve";
    EXPECT_TRUE(IsOrange(At(image, {-0.32f, 1.0f, -0.05f}))) << "hanging sleeve";
    // Together with the raised sleeve this shows that the arm moved, not that a second one was
    // drawn.
    EXPECT_FALSE(IsOrange(At(image, {0.34f, 1.0f, -0.05f}))) << "no sleeve where the raised arm hung";
    // Sampled off centre: the line of sight crosses z = 0 at about x = 0.35, beside the
    // mannequin's body instead of through it.
    const Pixel box = At(image, {0.6f, 0.4f, 3.6f});
    EXPECT_TRUE(box.r > box.b + 80 && box.g > box.b + 80) << "yellow textured box";
    const Pixel cyan = At(image, {-3.5f, 2.0f, 1.0f});
    EXPECT_TRUE(cyan.g > 200 && cyan.b > 200 && cyan.r < 60) << "cyan particle";
    const Pixel beamPixel = At(image, {-1.5f, 2.6f, 2.0f});
    EXPECT_TRUE(beamPixel.r > 200 && beamPixel.b > 200 && beamPixel.g < 80) << "magenta beam";
    const Pixel line = At(image, {-2.5f, 0.02f, -1.0f});
    EXPECT_GT(Luminance(line), 200) << "one-pixel white line";

    int bright = 0;
    for (int y = 14; y < 48; ++y) {
        for (int x = 16; x < 200; ++x) bright += Luminance(AtPixel(image, x, y)) > 200 ? 1 : 0;
    }
    EXPECT_GT(bright, 100) << "text in the 2D layer";
    EXPECT_TRUE(Dominant(AtPixel(image, 580, 320), 'r', 150)) << "inside the clip";
    EXPECT_FALSE(Dominant(AtPixel(image, 520, 320), 'r', 150)) << "left of the clip";
    EXPECT_FALSE(Dominant(AtPixel(image, 580, 290), 'r', 150)) << "above the clip";

    // The five are the ground, three boxes and the mannequin. The particle, lines and overlay
    // aren't mesh instances and only show up in the draw calls.
    EXPECT_EQ(stats.MeshesDrawn, 5u);
    EXPECT_EQ(stats.MeshesCulled, 0u);
    // Shadow pass, sky, five meshes, one ribbon and one line batch, and the 2D layer.
    EXPECT_GE(stats.DrawCalls, 1u + 5u + 2u + 2u);
}

TEST_F(RendererTest, PerInstanceOverridesDissolveAndRecolourOneOfTwoSharingAMaterial) {
    AddGround();
    // All three boxes share this material, so any difference between them must come from the
    // properties set on each instance.
    static const MaterialHandle grey = Flat({0.5f, 0.5f, 0.5f, 1.0f});
    AddBox({-1.2f, 0.5f, 0.0f}, grey).Properties.Set(MaterialProperty::Desolve, 1.0f);
    AddBox({1.2f, 0.5f, 0.0f}, grey).Properties.Set(MaterialProperty::BaseColor, float4(0.1f, 0.9f, 0.9f, 1.0f));
    MeshInstance& shielded = AddBox({0.0f, 1.8f, 0.0f}, grey);
    shielded.Properties.Set(MaterialProperty::Switch, 1.0f);
    shielded.Properties.Set(MaterialProperty::Fade, 0.01f);  // rim glow over the whole face
    shielded.Properties.Set(MaterialProperty::ShieldColor, float4(1.0f, 0.0f, 0.0f, 1.0f));
    const Image image = Draw("overrides.png");
    EXPECT_TRUE(Dominant(At(image, {-1.2f, 0.5f, -0.5f}), 'g')) << "dissolved: the ground shows through";
    const Pixel recoloured = At(image, {1.2f, 0.5f, -0.5f});
    EXPECT_TRUE(recoloured.g > recoloured.r + 40 && recoloured.b > recoloured.r + 40);
    EXPECT_TRUE(Dominant(At(image, {0.0f, 1.8f, -0.5f}), 'r')) << "shield glow";
}

TEST_F(RendererTest, TranslucentColoursBlendOverWhatIsBehind) {
    static const MaterialHandle red = Flat({0.9f, 0.1f, 0.1f, 1.0f});
    static const MaterialHandle glass = Flat({0.1f, 0.1f, 0.9f, 0.5f});
    // Drawing in the order added would blend the glass with the sky and then leave the red box
    // hidden behind its depth or painted over it, so the result depends on the renderer ordering
    // translucent instances itself.
    AddBox({0.0f, 1.6f, 0.0f}, glass, {1.0f, 1.0f, 0.2f});  // in front, added first
    AddBox({0.0f, 1.6f, 2.0f}, red, {2.0f, 2.0f, 0.2f});
    scene.Environment.Fog.Enabled = false;
    const Image image = Draw();
    const Pixel mixed = At(image, {0.0f, 1.6f, -0.1f});
    // The red box is 2 wide and the glass 1, so at x = 0.8 the line of sight passes the glass at
    // about x = 0.57, outside its edge at 0.5, and meets bare red.
    const Pixel behind = At(image, {0.8f, 1.6f, 1.9f});
    EXPECT_GT(mixed.b, behind.b + 60) << "glass colour over the red box";
    EXPECT_GT(mixed.r, 60) << "the red box shows through";
    EXPECT_TRUE(Dominant(behind, 'r'));
}

TEST_F(RendererTest, RenderEnableAndCullingKeepInstancesOffScreen) {
    static const MaterialHandle red = Flat({0.9f, 0.1f, 0.1f, 1.0f});
    // With shadows on, a shadow pass could add draw calls, and the test expects exactly one.
    scene.Environment.Sun.CastShadows = false;
    AddBox({0.0f, 1.6f, 0.0f}, red).RenderEnabled = false;
    AddBox({0.0f, 1.6f, -20.0f}, red);  // behind the camera
    AddBox({0.0f, 1.6f, 5.0f}, red, float3(0.0f));  // collapsed to nothing
    const Image image = Draw();
    EXPECT_TRUE(IsSky(At(image, {0.0f, 1.6f, 0.0f}))) << "sky where the disabled box is";
    EXPECT_EQ(stats.MeshesDisabled, 1u);
    // The box behind the camera and the one scaled to zero both count as culled; the one with
    // RenderEnabled off is counted as disabled instead.
    EXPECT_EQ(stats.MeshesCulled, 2u);
    EXPECT_EQ(stats.MeshesDrawn, 0u);
    EXPECT_EQ(stats.DrawCalls, 1u) << "only the sky";
}

TEST_F(RendererTest, SkyBlendMovesBetweenItsTwoGradients) {
    scene.Environment.Sky.Blend = 0.0f;
    // AtPixel returns its Pixel by value, so the result outlives the temporary image.
    const Pixel night = AtPixel(Draw(), Width / 2, 2);
    scene.Environment.Sky.Blend = 1.0f;
    const Pixel day = AtPixel(Draw(), Width / 2, 2);
    scene.Environment.Sky.Blend = 0.5f;
    const Pixel dusk = AtPixel(Draw(), Width / 2, 2);
    EXPECT_LT(Luminance(night) + 40, Luminance(day));
    EXPECT_GT(Luminance(dusk), Luminance(night));
    EXPECT_LT(Luminance(dusk), Luminance(day));
}

TEST_F(RendererTest, BoxesShadowTheGroundAndLightColourTints) {
    AddGround();
    static const MaterialHandle grey = Flat({0.5f, 0.5f, 0.5f, 1.0f});
    // The slab spans x and z from -0.75 to 0.75. With the sun nearly overhead its shadow falls
    // almost straight down, so x = 0 is shaded and x = 1.8 is lit.
    AddBox({0.0f, 1.5f, 0.0f}, grey, {1.5f, 0.3f, 1.5f});
    scene.Environment.Sun.Rotation = quaternion::Euler(math::radians(89.0f), 0.0f, 0.0f);  // from straight above
    scene.Environment.Fog.Enabled = false;
    const Image image = Draw("shadow.png");
    const Pixel shaded = At(image, {0.0f, 0.0f, -0.4f});
    const Pixel lit = At(image, {1.8f, 0.0f, -0.4f});
    EXPECT_LT(Luminance(shaded) + 30, Luminance(lit)) << Luminance(shaded) << " vs " << Luminance(lit);

    // The slab was added after the ground, so it is the last mesh. The point it shaded must now
    // come within 12 of the lit one, showing that the shadow pass honours the instance's property
    // too.
    scene.Meshes.back().Properties.Set(MaterialProperty::Desolve, 1.0f);
    const Pixel unshaded = At(Draw(), {0.0f, 0.0f, -0.4f});
    EXPECT_NEAR(Luminance(unshaded), Luminance(lit), 12) << "a dissolved box casts no shadow";
    scene.Meshes.back().Properties.Remove(MaterialProperty::Desolve);

    scene.Environment.Sun.Color = {1.0f, 0.0f, 0.0f, 1.0f};
    // Ambient light would still show the ground's green. With it at zero, the red sun is the light
    // that colours the sampled point.
    scene.Environment.Ambient = float4(0.0f);
    const Pixel red = At(Draw(), {1.8f, 0.0f, -0.4f});
    EXPECT_TRUE(Dominant(red, 'r'));
}

TEST_F(RendererTest, NarrowerFieldOfViewMakesObjectsLarger) {
    static const MaterialHandle red = Flat({0.9f, 0.1f, 0.1f, 1.0f});
    AddBox({0.0f, 1.6f, 3.0f}, red);
    const auto redPixels = [](const Image& image) {
        int n = 0;
        for (int y = 0; y < image.Height; ++y) {
            for (int x = 0; x < image.Width; ++x) {
                const Pixel p = AtPixel(image, x, y);
                n += p.r >= p.g + 40 && p.r >= p.b + 40 ? 1 : 0;
            }
        }
        return n;
    };
    // Levels the camera at y = 1.6, the height of the box's centre, so the box stays in the middle
    // of the picture when the angle narrows.
    renderer_->MainCamera().Rotation = quaternion::identity();
    renderer_->MainCamera().VerticalFieldOfView = 60.0f;
    const int wide = redPixels(Draw());
    // Size on screen goes with one over the tangent of half the angle: tan 30 / tan 15 is about
    // 2.15, or about 4.6 times the area, which leaves room above the factor of three.
    renderer_->MainCamera().VerticalFieldOfView = 30.0f;
    const int narrow = redPixels(Draw());
    // Guards the ratio below, which would mean little if the wide view held hardly any red pixels.
    EXPECT_GT(wide, 500);
    // Half the angle: a bit over three times the area at this distance.
    EXPECT_GT(narrow, wide * 3);
}

TEST_F(RendererTest, BadMeshesAndTexturesAreRefused) {
    LogCapture log;
    MeshData broken = MeshBuilder().Box({1, 1, 1}).Build();
    // A box has vertices 0 to 23, so index 1000 refers to nothing.
    broken.Indices[0] = 1000;
    EXPECT_FALSE(renderer_->CreateMesh(broken));
    EXPECT_TRUE(log.Contains("Mesh rejected"));
    Image bad(4, 4);
    // Three entries are too few for the 16 pixels that a 4 by 4 picture claims to have.
    bad.Pixels.resize(3);
    EXPECT_FALSE(renderer_->CreateTexture(bad));
    MeshInstance missing;
    // This handle is made by hand instead of coming from CreateMesh. The frame must still
    // complete, with the instance counted as disabled.
    missing.Mesh = MeshHandle{999};
    scene.Meshes.push_back(missing);
    Draw();
    EXPECT_EQ(stats.MeshesDisabled, 1u);
}

}  // namespace
}  // namespace bm
