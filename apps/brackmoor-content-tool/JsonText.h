// JSON text for generated content: objects one key per line, arrays of numbers kept on one line,
// numbers rounded so files stay small and diff cleanly.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace bm::contenttool {

double Round(double value, int digits);
std::string ToJsonText(const nlohmann::json& json);

}  // namespace bm::contenttool
