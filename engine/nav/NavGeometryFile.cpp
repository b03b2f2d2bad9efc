// Reading triangle-soup JSON. Every value is type-checked; a bad file gives a message naming the
// offending entry.
#include "engine/nav/NavGeometryFile.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

namespace bm {
namespace {

// Turns JSON text into validated geometry in two stages. FromJson checks the shape and type of the
// values and throws on the first mismatch, while NavGeometry::Validate then checks what they mean
// together, such as index ranges and flag counts. Parse is the boundary where exceptions become
// messages, and Read adds file access and the path in front of the message.
float3 ReadPoint(const nlohmann::json& v, const std::string& where) {
    if (!v.is_array() || v.size() != 3 || !v[0].is_number() || !v[1].is_number() || !v[2].is_number())
        throw std::runtime_error(where + " is not three numbers");
    return float3(v[0].get<float>(), v[1].get<float>(), v[2].get<float>());
}

NavGeometry FromJson(const nlohmann::json& doc) {
    if (!doc.is_object()) throw std::runtime_error("the document is not an object");
    NavGeometry g;
    // A missing key makes at() throw, so these two arrays are required; the optional ones further
    // down are looked up with find().
    const auto& vertices = doc.at("vertices");
    const auto& triangles = doc.at("triangles");
    if (!vertices.is_array() || !triangles.is_array()) throw std::runtime_error("vertices and triangles must be arrays");
    g.vertices.reserve(vertices.size());
    for (size_t i = 0; i < vertices.size(); ++i) g.vertices.push_back(ReadPoint(vertices[i], fmt::format("vertex {0}", i)));
    g.triangles.reserve(triangles.size());
    for (size_t i = 0; i < triangles.size(); ++i) {
        const auto& t = triangles[i];
        // The JSON parser stores whole numbers without a minus sign as unsigned, so -1 and 1.0 are
        // both refused here. The size is tested before the elements, because indexing past the end
        // of a const array is undefined.
        if (!t.is_array() || t.size() != 3 || !t[0].is_number_unsigned() || !t[1].is_number_unsigned() ||
            !t[2].is_number_unsigned())
            throw std::runtime_error(fmt::format("triangle {0} is not three vertex indices", i));
        std::array<uint32_t, 3> tri{};
        for (size_t k = 0; k < 3; ++k) {
            // Read at 64 bits so that 4294967296 is refused; narrowed straight away it would
            // become index 0.
            const auto index = t[k].get<uint64_t>();
            if (index > UINT32_MAX) throw std::runtime_error(fmt::format("triangle {0} has an index out of range", i));
            tri[k] = static_cast<uint32_t>(index);
        }
        g.triangles.push_back(tri);
    }
    // A list that is present is taken as it stands, even when empty or too short; Validate
    // compares its length with the triangle count. Only a missing key falls back to all walkable.
    if (const auto it = doc.find("walkable"); it != doc.end()) {
        if (!it->is_array()) throw std::runtime_error("walkable must be an array");
        for (const auto& w : *it) {
            if (!w.is_number_integer() && !w.is_boolean()) throw std::runtime_error("walkable holds 0/1 or true/false");
            // Any non-zero integer becomes 1, so the flags hold just 0 or 1.
            g.walkable.push_back(w.is_boolean() ? (w.get<bool>() ? 1 : 0) : (w.get<int64_t>() != 0 ? 1 : 0));
        }
    } else {
        g.walkable.assign(g.triangles.size(), 1);
    }
    if (const auto it = doc.find("offMeshLinks"); it != doc.end()) {
        if (!it->is_array()) throw std::runtime_error("offMeshLinks must be an array");
        for (size_t i = 0; i < it->size(); ++i) {
            const auto& l = (*it)[i];
            const std::string where = fmt::format("off-mesh link {0}", i);
            if (!l.is_object()) throw std::runtime_error(where + " is not an object");
            // Starts with the struct's defaults, so a link without "radius" or "bidirectional"
            // keeps 0.5 and both directions.
            NavOffMeshLink link;
            link.start = ReadPoint(l.at("start"), where + " start");
            link.end = ReadPoint(l.at("end"), where + " end");
            if (const auto r = l.find("radius"); r != l.end()) {
                if (!r->is_number()) throw std::runtime_error(where + " radius is not a number");
                link.radius = r->get<float>();
            }
            if (const auto b = l.find("bidirectional"); b != l.end()) {
                if (!b->is_boolean()) throw std::runtime_error(where + " bidirectional is not true/false");
                link.bidirectional = b->get<bool>();
            }
            g.offMeshLinks.push_back(link);
        }
    }
    if (const auto it = doc.find("seeds"); it != doc.end()) {
        if (!it->is_array()) throw std::runtime_error("seeds must be an array");
        for (size_t i = 0; i < it->size(); ++i) g.seeds.push_back(ReadPoint((*it)[i], fmt::format("seed {0}", i)));
    }
    return g;
}

}  // namespace

// Syntax errors, missing keys and the throws in FromJson all end in the catch below, so callers
// look at the variant and need no try block of their own.
std::variant<NavGeometry, std::string> NavGeometryFile::Parse(const std::string& text) {
    try {
        NavGeometry geometry = FromJson(nlohmann::json::parse(text));
        if (std::string problem = geometry.Validate(); !problem.empty()) return problem;
        return geometry;
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
}

// Opening is the one failure reported here directly. An empty file gives empty text, which the
// JSON parser refuses with its own message.
std::variant<NavGeometry, std::string> NavGeometryFile::Read(const std::string& path) {
    std::ifstream in(path);
    if (!in) return fmt::format("cannot open {0}", path);
    std::stringstream text;
    text << in.rdbuf();
    auto result = Parse(text.str());
    // Changes the message in place inside the variant, so geometry passes through untouched.
    if (auto* problem = std::get_if<std::string>(&result)) *problem = path + ": " + *problem;
    return result;
}

}  // namespace bm
