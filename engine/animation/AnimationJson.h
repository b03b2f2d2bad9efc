// Checked readers for the values animation content files hold (numbers, vectors, Euler angles in
// degrees, names). Each throws AnimationContentError naming the field it could not read.
#pragma once

#include "engine/animation/AnimationContentError.h"
#include "engine/math/Math.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace bm::animjson {

const nlohmann::json& Require(const nlohmann::json& object, std::string_view key);
float ReadFloat(const nlohmann::json& value, std::string_view what);
float ReadFloat(const nlohmann::json& object, std::string_view key, float fallback);
bool ReadBool(const nlohmann::json& object, std::string_view key, bool fallback);
std::string ReadString(const nlohmann::json& value, std::string_view what);
float3 ReadFloat3(const nlohmann::json& value, std::string_view what);
// Euler angles in degrees, applied as quaternion::Euler does (z, then x, then y).
quaternion ReadEulerDegrees(const nlohmann::json& value, std::string_view what);
const nlohmann::json& RequireArray(const nlohmann::json& object, std::string_view key);
// An empty array when the key is absent.
const nlohmann::json& OptionalArray(const nlohmann::json& object, std::string_view key);

}  // namespace bm::animjson
