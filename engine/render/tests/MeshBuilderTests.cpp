// Primitive meshes: closed, outward-wound, of the asked size; placement, joints and validation.
#include "engine/render/MeshBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace bm {
namespace {

// Builds small meshes in memory and checks the numbers that come out, with no window or GL needed.
// The first test runs one set of geometric checks over a table of shapes, each built in a fresh
// builder and compared with its expected bounds. The next two combine several parts in one builder
// and check where the later part's vertices and indices end up. The last spoils copies of a valid
// mesh and looks for the matching message from Validate.
struct Primitive {
    const char* name;
    std::function<void(MeshBuilder&)> build;
    Aabb expected;
};

// The expected bounds also pin down what the arguments mean. A capsule of radius 0.5 and height 3
// spans y from -1.5 to 1.5, so the height includes both caps; a height of 0.2 is less than the
// diameter of 1 and leaves a sphere of radius 0.5.
std::vector<Primitive> Primitives() {
    return {
        {"box", [](MeshBuilder& b) { b.Box({1, 2, 3}); }, {{-0.5f, -1, -1.5f}, {0.5f, 1, 1.5f}}},
        {"sphere", [](MeshBuilder& b) { b.Sphere(1.0f); }, {{-1, -1, -1}, {1, 1, 1}}},
        {"capsule", [](MeshBuilder& b) { b.Capsule(0.5f, 3.0f); }, {{-0.5f, -1.5f, -0.5f}, {0.5f, 1.5f, 0.5f}}},
        {"short capsule is a sphere", [](MeshBuilder& b) { b.Capsule(0.5f, 0.2f); }, {{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}}},
        {"cylinder", [](MeshBuilder& b) { b.Cylinder(0.5f, 2.0f); }, {{-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f}}},
        {"plane", [](MeshBuilder& b) { b.Plane({4, 2}, {}, 3); }, {{-2, 0, -1}, {2, 0, 1}}},
    };
}

TEST(MeshBuilder, PrimitivesAreValidSizedAndWoundOutwards) {
    for (const Primitive& p : Primitives()) {
        MeshBuilder builder;
        p.build(builder);
        const MeshData& mesh = builder.Data();
        EXPECT_EQ(mesh.Validate(), "") << p.name;
        EXPECT_GT(mesh.TriangleCount(), 0u) << p.name;
        const Aabb bounds = mesh.Bounds();
        for (int axis = 0; axis < 3; ++axis) {
            // Round shapes reach their radius only where a ring meets the axis.
            EXPECT_NEAR(bounds.Min[axis], p.expected.Min[axis], 0.02f) << p.name << " axis " << axis;
            EXPECT_NEAR(bounds.Max[axis], p.expected.Max[axis], 0.02f) << p.name << " axis " << axis;
        }
        const float3 center = bounds.Center();
        size_t inward = 0;
        for (size_t t = 0; t < mesh.TriangleCount(); ++t) {
            const MeshVertex& a = mesh.Vertices[mesh.Indices[t * 3]];
            const MeshVertex& b = mesh.Vertices[mesh.Indices[t * 3 + 1]];
            const MeshVertex& c = mesh.Vertices[mesh.Indices[t * 3 + 2]];
            // The cross product of two edges points to the side from which a, b, c run in the
            // mesh's winding order. A triangle with no area gives a zero vector, so the strict
            // comparison below fails it too.
            const float3 face = math::cross(b.Position - a.Position, c.Position - a.Position);
            // Every triangle faces where its normals point, and for these convex shapes away from the centre.
            EXPECT_GT(math::dot(face, a.Normal), 0.0f) << p.name << " triangle " << t;
            const float3 centroid = (a.Position + b.Position + c.Position) / 3.0f;
            if (math::dot(face, centroid - center) < 0.0f) ++inward;
        }
        // A flat plane holds both its triangle centroids and its centre, so the dot product is
        // zero or rounding noise and its sign says nothing about winding.
        if (std::string(p.name) != "plane") {
            EXPECT_EQ(inward, 0u) << p.name;
        }
        for (const MeshVertex& v : mesh.Vertices) EXPECT_NEAR(math::length(v.Normal), 1.0f, 1e-4f) << p.name;
    }
}

TEST(MeshBuilder, PartsArePlacedColouredAndBoundToTheirJoint) {
    MeshBuilder builder;
    const float4 red{1, 0, 0, 1};
    builder.Box({1, 1, 1}, {{0, 0, 0}, quaternion::identity(), float4(1.0f), 0});
    // The cube has half size 1 and sits at x = 10, so after a quarter turn its corners still lie
    // at x = 9 or x = 11.
    builder.Box({2, 2, 2}, {{10, 0, 0}, quaternion::RotateZ(math::radians(90.0f)), red, 5});
    const MeshData& mesh = builder.Data();
    // A box has 24 vertices, four for each of six faces, so normals stay flat per face. The second
    // box therefore fills 24 to 47, and the assertion stops the test before the loop could index
    // past the end.
    ASSERT_EQ(mesh.Vertices.size(), 48u);
    for (size_t i = 24; i < 48; ++i) {
        const MeshVertex& v = mesh.Vertices[i];
        EXPECT_EQ(v.Joints[0], 5);
        EXPECT_EQ(v.Weights.x, 1.0f);
        EXPECT_EQ(v.Color, red);
        EXPECT_NEAR(std::abs(v.Position.x - 10.0f), 1.0f, 1e-5f);
    }
    EXPECT_EQ(mesh.Validate(), "");
}

TEST(MeshBuilder, AppendedMeshesKeepTheirSkinningAndMoveWithThePart) {
    MeshBuilder part;
    part.Sphere(0.5f, {{0, 0, 0}, quaternion::identity(), float4(1.0f), 3});
    MeshBuilder whole;
    whole.Box({1, 1, 1});
    // The placement passes joint 0 while the sphere was built on joint 3; the appended vertices
    // must keep 3. The sphere's top moves from y = 0.5 to 2.5, above the box's top at 0.5.
    whole.Append(part.Data(), {{0, 2, 0}, quaternion::identity(), float4(0.5f, 0.5f, 0.5f, 1.0f), 0});
    const MeshData& mesh = whole.Data();
    EXPECT_EQ(mesh.Validate(), "");
    EXPECT_EQ(mesh.Vertices.size(), 24u + part.Data().Vertices.size());
    EXPECT_EQ(mesh.Vertices.back().Joints[0], 3);
    EXPECT_NEAR(mesh.Bounds().Max.y, 2.5f, 1e-4f);
    // Appended indices must be shifted by the 24 box vertices already present, or they would draw
    // the box's corners.
    EXPECT_EQ(mesh.Indices.back() >= 24u, true);
}

TEST(MeshData, ValidateNamesWhatIsWrong) {
    MeshBuilder builder;
    builder.Box({1, 1, 1});
    const MeshData good = builder.Data();
    struct Case {
        const char* name;
        std::function<void(MeshData&)> spoil;
        const char* expected;
    };
    const Case cases[] = {
        {"partial triangle", [](MeshData& m) { m.Indices.pop_back(); }, "not a multiple of 3"},
        {"index past the vertices", [](MeshData& m) { m.Indices[4] = 24; }, "past the 24 vertices"},
        {"non-finite position", [](MeshData& m) { m.Vertices[7].Position.y = std::nanf(""); }, "vertex 7 has a non-finite"},
        {"joint out of range", [](MeshData& m) { m.Vertices[2].Joints[1] = 64; }, "names joint 64"},
        {"no triangles", [](MeshData& m) { m.Indices.clear(); }, "no triangles"},
    };
    for (const Case& c : cases) {
        // Each case spoils its own copy, so one defect can't hide or cause the next one's message.
        MeshData mesh = good;
        c.spoil(mesh);
        EXPECT_NE(mesh.Validate().find(c.expected), std::string::npos) << c.name << ": " << mesh.Validate();
    }
}

}  // namespace
}  // namespace bm
