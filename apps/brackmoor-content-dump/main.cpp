// brackmoor-content-dump: bakes a map scene's colliders and writes them as a top-down PNG, one
// downward ray per pixel: ground shaded by height and slope, solids grey, meshes blue-grey,
// trigger volumes tinted red over whatever lies below.
//   brackmoor-content-dump scenes/maps/BeachMap out.png [pixels]
#include "engine/content/BakerRegistry.h"
#include "engine/content/ContentLibrary.h"
#include "engine/content/EntitySceneBaker.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/physics/PhysicsAuthoring.h"
#include "engine/physics/PhysicsWorld.h"

#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Rgb {
    float r, g, b;
};

// Picks the base colour from the body's collider type, then multiplies it by a light term. A null
// body falls through to the grey branch. Height counts as a fraction of the lowest-to-highest
// span, and the span is held to at least 1 so a flat scene can't divide by zero.
Rgb Shade(const bm::RaycastHit& hit, const bm::RigidBody* body, float lowest, float highest) {
    const float t = std::clamp((hit.Position.y - lowest) / std::max(highest - lowest, 1.0f), 0.0f, 1.0f);
    // A flat top with normal (0, 1, 0) gets 0.55 + 0.45 * 0.8 = 0.91. Faces leaning toward +x come
    // out a little brighter than those leaning toward -x, which makes relief readable from above.
    const float light = 0.55f + 0.45f * std::max(0.0f, hit.SurfaceNormal.y * 0.8f + hit.SurfaceNormal.x * 0.35f);
    Rgb c{0.6f, 0.6f, 0.6f};
    if (body && body->Collider->Type() == bm::ColliderType::Terrain) {
        c = {0.35f + 0.4f * t, 0.55f + 0.25f * t, 0.25f + 0.3f * t};
    } else if (body && body->Collider->Type() == bm::ColliderType::Mesh) {
        c = {0.45f, 0.55f, 0.75f};
    } else {
        c = {0.45f + 0.5f * t, 0.45f + 0.5f * t, 0.48f + 0.5f * t};
    }
    // The band covers tilts of roughly 14 to 78 degrees, so near-flat and near-vertical faces keep
    // their base colour.
    if (hit.SurfaceNormal.y < 0.97f && hit.SurfaceNormal.y > 0.2f) c = {c.r * 0.8f + 0.2f, c.g * 0.8f + 0.15f, c.b * 0.8f};  // slopes: warm
    return {c.r * light, c.g * light, c.b * light};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: brackmoor-content-dump <scene, e.g. scenes/maps/BeachMap> <out.png> [pixels]\n");
        return 2;
    }
    const std::string scene = argv[1];
    const std::string out = argv[2];
    // Text that isn't a number reads as 0 and ends up as 16 pixels; 5000 ends up as 4096.
    const int pixels = argc > 3 ? std::clamp(std::atoi(argv[3]), 16, 4096) : 800;
    if (!bm::ContentLibrary::IsValidName(scene)) {
        bm::Log::Error("[ContentDump] Not a content name: '{0}'", scene);
        return 2;
    }
    const bm::ContentLibrary library(bm::Resources::FindContentRoot());
    bm::ContentDiagnostics diagnostics;
    const auto document = library.Load(scene, diagnostics);
    // The same diagnostics object goes on to the baker, so on success the load messages are logged
    // together with the bake messages.
    if (!document || diagnostics.HasErrors()) {
        diagnostics.Log("[ContentDump]");
        return 1;
    }
    bm::BakerRegistry bakers;
    bm::RegisterPhysicsBakers(bakers);
    // The game's own authoring types have no meaning here: they bake to nothing.
    bakers.RegisterNullBakersFor(*document);
    bm::World world("ContentDump", bm::WorldFlags::Game | bm::WorldFlags::Server);
    std::vector<bm::Entity> made;
    bm::EntitySceneBaker baker(world, library, bakers, diagnostics);
    const bool baked = baker.Bake(*document, made);
    diagnostics.Log("[ContentDump]");
    if (!baked) return 1;
    bm::PhysicsWorld physics;
    // The physics world starts empty. This one step over the baked world has to come before the
    // bodies and the collision world are read.
    physics.Step(world);
    const bm::CollisionWorld& collision = physics.GetCollisionWorld();

    // The picture covers the bodies' bounds.
    bm::float3 lo(1e9f), hi(-1e9f);
    for (const bm::RigidBody& body : physics.Bodies()) {
        const bm::float3 a = body.Collider->BoundsMin() * body.Scale, b = body.Collider->BoundsMax() * body.Scale;
        // The bits of i choose the corner: i = 5 takes b.x, a.y, b.z. All eight are transformed
        // because a rotated box can have its world extremes at any of them.
        for (int i = 0; i < 8; ++i) {
            const bm::float3 corner((i & 1) ? b.x : a.x, (i & 2) ? b.y : a.y, (i & 4) ? b.z : a.z);
            const bm::float3 p = body.WorldFromBody.TransformPoint(corner);
            lo = glm::min(lo, p);
            hi = glm::max(hi, p);
        }
    }
    if (physics.Bodies().empty()) {
        bm::Log::Error("[ContentDump] '{0}' has no colliders", scene);
        return 1;
    }
    // The picture is square, so the longer side sets the scale. A scene 200 wide in x and 100 in z
    // leaves the upper half as background.
    const float extent = std::max(hi.x - lo.x, hi.z - lo.z);
    std::vector<unsigned char> image(size_t(pixels) * size_t(pixels) * 3);
    std::vector<bm::RaycastHit> hits;
    for (int py = 0; py < pixels; ++py) {
        for (int px = 0; px < pixels; ++px) {
            // +x to the right, +z up the picture.
            const float x = lo.x + (float(px) + 0.5f) / float(pixels) * extent;
            const float z = lo.z + (1.0f - (float(py) + 0.5f) / float(pixels)) * extent;
            hits.clear();
            // The 10 units of margin at both ends start the ray above the highest body and end it
            // below the lowest.
            collision.CastRay(bm::RaycastInput{bm::float3(x, hi.y + 10, z), bm::float3(x, lo.y - 10, z)}, hits);
            Rgb c{0.08f, 0.08f, 0.12f};
            bool trigger = false;
            // The first hit that isn't a trigger decides the colour, so this relies on hits being
            // listed from the top down.
            for (const bm::RaycastHit& hit : hits) {
                if (hit.Material.IsTrigger()) {
                    trigger = true;
                    continue;
                }
                c = Shade(hit, collision.GetBody(hit.RigidBodyIndex), lo.y, hi.y);
                break;
            }
            if (trigger) c = {c.r * 0.4f + 0.6f, c.g * 0.4f, c.b * 0.4f};
            unsigned char* at = &image[(size_t(py) * size_t(pixels) + size_t(px)) * 3];
            // The clamp comes before the cast because converting an out-of-range float to an
            // unsigned char is undefined.
            at[0] = static_cast<unsigned char>(std::clamp(c.r, 0.0f, 1.0f) * 255.0f);
            at[1] = static_cast<unsigned char>(std::clamp(c.g, 0.0f, 1.0f) * 255.0f);
            at[2] = static_cast<unsigned char>(std::clamp(c.b, 0.0f, 1.0f) * 255.0f);
        }
    }
    if (!stbi_write_png(out.c_str(), pixels, pixels, 3, image.data(), pixels * 3)) {
        bm::Log::Error("[ContentDump] Could not write '{0}'", out);
        return 1;
    }
    bm::Log::Info("[ContentDump] {0}: {1} bodies ({2} static) over {3:.0f} m written to {4}", scene, physics.Bodies().size(),
                  physics.NumStaticBodies(), extent, out);
    return 0;
}
