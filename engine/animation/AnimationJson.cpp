// Checked readers for animation content values.
#include "engine/animation/AnimationJson.h"

#include <cmath>

namespace bm::animjson {
namespace {

// Turns JSON values into engine types and throws AnimationContentError, worded as field, colon,
// problem, when a value has the wrong shape. The vector and angle readers build on ReadFloat, so a
// bad number inside a vector is reported under the vector's field name.
[[noreturn]] void Fail(std::string_view what, std::string_view problem) {
    throw AnimationContentError(std::string(what) + ": " + std::string(problem));
}

}  // namespace

// The result refers into `object`, so the document must outlive it. Without the object test, find
// on an array or number would return end and the field would be reported as missing.
const nlohmann::json& Require(const nlohmann::json& object, std::string_view key) {
    if (!object.is_object()) Fail(key, "expected inside an object");
    const auto it = object.find(key);
    if (it == object.end()) Fail(key, "missing");
    return *it;
}

float ReadFloat(const nlohmann::json& value, std::string_view what) {
    if (!value.is_number()) Fail(what, "expected a number");
    const double d = value.get<double>();
    if (!std::isfinite(d)) Fail(what, "expected a finite number");
    return static_cast<float>(d);
}

// The fallback covers an absent key only; a key that holds null or a string still throws.
float ReadFloat(const nlohmann::json& object, std::string_view key, float fallback) {
    const auto it = object.find(key);
    return it == object.end() ? fallback : ReadFloat(*it, key);
}

bool ReadBool(const nlohmann::json& object, std::string_view key, bool fallback) {
    const auto it = object.find(key);
    if (it == object.end()) return fallback;
    if (!it->is_boolean()) Fail(key, "expected true or false");
    return it->get<bool>();
}

std::string ReadString(const nlohmann::json& value, std::string_view what) {
    if (!value.is_string()) Fail(what, "expected a string");
    return value.get<std::string>();
}

float3 ReadFloat3(const nlohmann::json& value, std::string_view what) {
    // The array test is needed because size() also counts the members of an object.
    if (!value.is_array() || value.size() != 3) Fail(what, "expected an array of three numbers");
    return float3(ReadFloat(value[0], what), ReadFloat(value[1], what), ReadFloat(value[2], what));
}

quaternion ReadEulerDegrees(const nlohmann::json& value, std::string_view what) {
    // [0, 90, 0] becomes about (0, 1.571, 0) radians before the conversion.
    return quaternion::Euler(ReadFloat3(value, what) * math::TORADIANS);
}

const nlohmann::json& RequireArray(const nlohmann::json& object, std::string_view key) {
    const nlohmann::json& value = Require(object, key);
    if (!value.is_array()) Fail(key, "expected an array");
    return value;
}

const nlohmann::json& OptionalArray(const nlohmann::json& object, std::string_view key) {
    // Static, so the returned reference stays valid after the call.
    static const nlohmann::json kEmpty = nlohmann::json::array();
    const auto it = object.find(key);
    if (it == object.end()) return kEmpty;
    if (!it->is_array()) Fail(key, "expected an array");
    return *it;
}

}  // namespace bm::animjson
