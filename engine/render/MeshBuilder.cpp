// Primitive generation for MeshBuilder.
#include "engine/render/MeshBuilder.h"

#include <algorithm>
#include <cmath>

namespace bm {

// Generates primitives in part space and gathers them in one vertex and index list. Each shape
// sends its vertices through AddVertex, which applies the part's pose, colour and joint, then
// connects them through AddTriangle, directly or by way of AddQuad. Append instead copies a
// finished mesh along with its own triangles. Since several parts share the lists, indices count
// from the start of the whole list, not of the part.
uint32_t MeshBuilder::AddVertex(const MeshPart& part, const float3& position, const float3& normal, const float2& uv) {
    MeshVertex v;
    v.Position = part.Position + math::rotate(part.Rotation, position);
    v.Normal = math::normalizesafe(math::rotate(part.Rotation, normal), float3(0.0f, 1.0f, 0.0f));
    v.Uv = uv;
    v.Color = part.Color;
    v.Joints = {part.Joint, 0, 0, 0};
    v.Weights = float4(1.0f, 0.0f, 0.0f, 0.0f);
    mesh_.Vertices.push_back(v);
    return static_cast<uint32_t>(mesh_.Vertices.size() - 1);
}

// The cross product of two edges shows which way the winding faces; when it opposes the sum of the
// vertex normals, b and c are swapped. Callers may list corners in either direction, but the
// normals must already point outwards.
void MeshBuilder::AddTriangle(uint32_t a, uint32_t b, uint32_t c) {
    const MeshVertex& va = mesh_.Vertices[a];
    const MeshVertex& vb = mesh_.Vertices[b];
    const MeshVertex& vc = mesh_.Vertices[c];
    const float3 faceNormal = math::cross(vb.Position - va.Position, vc.Position - va.Position);
    if (math::lengthsq(faceNormal) <= 0.0f) return;  // degenerate (a pole of a sphere): draws nothing
    const float3 vertexNormal = va.Normal + vb.Normal + vc.Normal;
    if (math::dot(faceNormal, vertexNormal) < 0.0f) std::swap(b, c);
    mesh_.Indices.insert(mesh_.Indices.end(), {a, b, c});
}

// Corners go round the edge, and a and c share the diagonal. In the top row of a sphere a and b
// coincide, so the first half is dropped and one triangle remains.
void MeshBuilder::AddQuad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    AddTriangle(a, b, c);
    AddTriangle(a, c, d);
}

MeshBuilder& MeshBuilder::Box(const float3& size, const MeshPart& part) {
    const float3 h = size * 0.5f;
    // Each face: its normal and two in-plane axes.
    const float3 faces[6][3] = {
        {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}},
    };
    // Each face gets four vertices of its own, 24 in all, because corners shared between faces
    // would need several normals and uvs.
    for (const auto& face : faces) {
        const float3 n = face[0], u = face[1], v = face[2];
        // The products are per component: size (2, 4, 6) gives h = (1, 2, 3), so the +Y face has
        // its centre at (0, 2, 0) and half axes (1, 0, 0) and (0, 0, 3).
        const float3 c = n * h;
        const float3 du = u * h, dv = v * h;
        const uint32_t i0 = AddVertex(part, c - du - dv, n, {0, 0});
        const uint32_t i1 = AddVertex(part, c + du - dv, n, {1, 0});
        const uint32_t i2 = AddVertex(part, c + du + dv, n, {1, 1});
        const uint32_t i3 = AddVertex(part, c - du + dv, n, {0, 1});
        AddQuad(i0, i1, i2, i3);
    }
    return *this;
}

void MeshBuilder::Stretched(float radius, float halfLength, const MeshPart& part, int segments, int rings) {
    segments = std::max(segments, 3);
    rings = std::max(rings, 2) & ~1;  // even, so the equator is a ring of its own
    const float pi = math::PI;
    // The equator appears twice when stretched: once for the upper cap, once for the lower.
    std::vector<std::pair<float, float>> ringAngles;  // (theta, y offset)
    // With rings 4 and halfLength 1, theta runs 0, 45, 90, 90, 135, 180 degrees with offsets 1, 1,
    // 1, -1, -1, -1; the two rings at 90 bound the straight wall. A sphere leaves out the second
    // one, as the quads between them would have no area.
    for (int r = 0; r <= rings; ++r) {
        const float theta = pi * static_cast<float>(r) / static_cast<float>(rings);
        if (r * 2 < rings) ringAngles.emplace_back(theta, halfLength);
        else if (r * 2 > rings) ringAngles.emplace_back(theta, -halfLength);
        else {
            ringAngles.emplace_back(theta, halfLength);
            if (halfLength > 0.0f) ringAngles.emplace_back(theta, -halfLength);
        }
    }
    const float totalHeight = 2.0f * (radius + halfLength);
    const uint32_t first = static_cast<uint32_t>(mesh_.Vertices.size());
    // The extra column repeats the first position with u = 1; without it the last quads would run
    // the texture backwards to u = 0.
    const uint32_t columns = static_cast<uint32_t>(segments) + 1;
    for (const auto& [theta, offset] : ringAngles) {
        for (int s = 0; s <= segments; ++s) {
            const float phi = 2.0f * pi * static_cast<float>(s) / static_cast<float>(segments);
            const float3 n(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
            const float3 p = n * radius + float3(0.0f, offset, 0.0f);
            // v follows height, not theta, so the texture is not squeezed on a capsule's wall. A
            // shape of zero height takes 0.5 instead of dividing by zero.
            const float v = totalHeight > 0.0f ? (p.y + totalHeight * 0.5f) / totalHeight : 0.5f;
            AddVertex(part, p, n, {static_cast<float>(s) / static_cast<float>(segments), v});
        }
    }
    for (uint32_t r = 0; r + 1 < ringAngles.size(); ++r) {
        for (uint32_t s = 0; s < static_cast<uint32_t>(segments); ++s) {
            const uint32_t a = first + r * columns + s;
            const uint32_t b = a + 1;
            const uint32_t c = a + columns + 1;
            const uint32_t d = a + columns;
            AddQuad(a, b, c, d);
        }
    }
}

MeshBuilder& MeshBuilder::Sphere(float radius, const MeshPart& part, int segments, int rings) {
    Stretched(radius, 0.0f, part, segments, rings);
    return *this;
}

MeshBuilder& MeshBuilder::Capsule(float radius, float height, const MeshPart& part, int segments, int rings) {
    // Half the wall is what the caps leave over: radius 0.5 and height 2 give 1 - 0.5 = 0.5. At
    // heights up to twice the radius it is 0 and the result is a plain sphere.
    Stretched(radius, std::max(height * 0.5f - radius, 0.0f), part, segments, rings);
    return *this;
}

MeshBuilder& MeshBuilder::Cylinder(float radius, float height, const MeshPart& part, int segments) {
    segments = std::max(segments, 3);
    const float h = height * 0.5f;
    const uint32_t first = static_cast<uint32_t>(mesh_.Vertices.size());
    // Vertices alternate bottom and top, so column s starts at first + 2 * s.
    for (int s = 0; s <= segments; ++s) {
        const float u = static_cast<float>(s) / static_cast<float>(segments);
        const float phi = 2.0f * math::PI * u;
        const float3 n(std::cos(phi), 0.0f, std::sin(phi));
        AddVertex(part, n * radius + float3(0, -h, 0), n, {u, 0});
        AddVertex(part, n * radius + float3(0, h, 0), n, {u, 1});
    }
    for (uint32_t s = 0; s < static_cast<uint32_t>(segments); ++s) {
        const uint32_t a = first + s * 2;
        AddQuad(a, a + 2, a + 3, a + 1);
    }
    // The caps need rim vertices of their own, since their normals point along Y while the wall's
    // point sideways.
    for (const float side : {-1.0f, 1.0f}) {
        const float3 n(0.0f, side, 0.0f);
        const uint32_t center = AddVertex(part, float3(0, side * h, 0), n, {0.5f, 0.5f});
        const uint32_t ring = static_cast<uint32_t>(mesh_.Vertices.size());
        for (int s = 0; s <= segments; ++s) {
            const float phi = 2.0f * math::PI * static_cast<float>(s) / static_cast<float>(segments);
            const float3 d(std::cos(phi), 0.0f, std::sin(phi));
            AddVertex(part, d * radius + float3(0, side * h, 0), n, {0.5f + 0.5f * d.x, 0.5f + 0.5f * d.z});
        }
        for (uint32_t s = 0; s < static_cast<uint32_t>(segments); ++s) AddTriangle(center, ring + s, ring + s + 1);
    }
    return *this;
}

MeshBuilder& MeshBuilder::Plane(const float2& size, const MeshPart& part, int subdivisions) {
    subdivisions = std::max(subdivisions, 1);
    const uint32_t n = static_cast<uint32_t>(subdivisions);
    const uint32_t first = static_cast<uint32_t>(mesh_.Vertices.size());
    for (uint32_t z = 0; z <= n; ++z) {
        for (uint32_t x = 0; x <= n; ++x) {
            const float2 uv(static_cast<float>(x) / static_cast<float>(n), static_cast<float>(z) / static_cast<float>(n));
            AddVertex(part, float3((uv.x - 0.5f) * size.x, 0.0f, (uv.y - 0.5f) * size.y), float3(0, 1, 0), uv);
        }
    }
    for (uint32_t z = 0; z < n; ++z) {
        for (uint32_t x = 0; x < n; ++x) {
            // Rows hold n + 1 vertices: with n = 2, the quad at x = 1, z = 1 starts at offset 1 *
            // 3 + 1 = 4 and uses 4, 5, 8 and 7.
            const uint32_t a = first + z * (n + 1) + x;
            AddQuad(a, a + 1, a + n + 2, a + n + 1);
        }
    }
    return *this;
}

MeshBuilder& MeshBuilder::Append(const MeshData& mesh, const MeshPart& part) {
    const uint32_t first = static_cast<uint32_t>(mesh_.Vertices.size());
    // Each v is a copy, so the pose is applied without touching the source vertex. part.Joint is
    // not used here.
    for (MeshVertex v : mesh.Vertices) {
        v.Position = part.Position + math::rotate(part.Rotation, v.Position);
        v.Normal = math::normalizesafe(math::rotate(part.Rotation, v.Normal), float3(0.0f, 1.0f, 0.0f));
        v.Color *= part.Color;
        mesh_.Vertices.push_back(v);
    }
    // Moves indices past the vertices already present: after 24 of them, source index 5 becomes
    // 29. The source's winding is kept without AddTriangle's check.
    for (const uint32_t index : mesh.Indices) mesh_.Indices.push_back(first + index);
    return *this;
}

}  // namespace bm
